// Starts build/pdf-zerlino for the end-to-end tests and finds its address.

import { spawn } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..')
export const buildDir = process.env.ZERLINO_BUILD_DIR ?? path.join(sourceDir, 'build')

// playwright-core is a dependency of the frontend package.
export const { chromium } = createRequire(path.join(sourceDir, 'frontend/package.json'))('playwright-core')

export function tempFolder(prefix) {
  const dir = mkdtempSync(path.join(tmpdir(), prefix))
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) }
}

// Waits until `predicate(text)` holds for the collected output of a stream.
function collect(stream) {
  const state = { text: '', waiters: [] }
  stream.setEncoding('utf8')
  stream.on('data', (chunk) => {
    state.text += chunk
    state.waiters = state.waiters.filter((w) => !w())
  })
  return state
}

function waitFor(state, predicate, what, ms = 60000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}; output so far:\n${state.text}`)), ms)
    const check = () => {
      const found = predicate(state.text)
      if (found) {
        clearTimeout(timer)
        resolve(found)
        return true
      }
      return false
    }
    if (!check()) state.waiters.push(check)
  })
}

// Runs pdf-zerlino (or a copy of it at `program`) with `env` on top of a
// clean environment (no display unless given) and a settings folder of its
// own, holding `config` as saved settings when given (text is written as it
// stands, so a test can hand in a damaged file).
export function startProgram({ env = {}, args = [], program = path.join(buildDir, 'pdf-zerlino'), config = null } = {}) {
  const home = tempFolder('zerlino-e2e-home-')
  const settings = path.join(home.dir, 'settings')
  if (config) {
    mkdirSync(settings)
    writeFileSync(path.join(settings, 'config.json'), typeof config === 'string' ? config : JSON.stringify(config))
  }
  const base = Object.fromEntries(
    Object.entries(process.env).filter(([k]) => !['DISPLAY', 'WAYLAND_DISPLAY'].includes(k)),
  )
  const child = spawn(program, ['-configPath', settings, ...args], {
    env: { ...base, HOME: home.dir, XDG_CONFIG_HOME: path.join(home.dir, '.config'), BROWSER: 'true', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  const stdout = collect(child.stdout)
  const stderr = collect(child.stderr)
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })))
  return {
    child,
    home: home.dir,
    settings,
    stdout,
    stderr,
    exited,
    waitStdout: (predicate, what, ms) => waitFor(stdout, predicate, what, ms),
    waitStderr: (predicate, what, ms) => waitFor(stderr, predicate, what, ms),
    config: () => JSON.parse(readFileSync(path.join(settings, 'config.json'), 'utf8')),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM')
      const result = await exited
      home.remove()
      return result
    },
  }
}

export const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

export async function openBrowser(profileDir) {
  return chromium.launchPersistentContext(profileDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumFlags,
    viewport: { width: 1100, height: 800 },
  })
}
