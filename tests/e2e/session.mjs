// One program in browser mode with one Chromium page on it, and the helpers
// the browser tests share.

import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { buildDir, chromium, chromiumFlags, startProgram, tempFolder } from './program.mjs'

export const shots = path.join(buildDir, 'e2e-screenshots')
export const ADDRESS = /http:\/\/127\.0\.0\.1:\d+\/\?code=[0-9a-f]{64}/

// Polls `fn` until it returns a truthy value.
export async function until(what, fn, ms = 60000) {
  const end = Date.now() + ms
  for (;;) {
    const value = await fn()
    if (value) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

// A bound call from inside `page`, as the UI makes it: the reply's status and text.
export function callFromPage(page, operation, ...args) {
  return page.evaluate(
    async ([operation, args]) => {
      const r = await fetch(`/api/App/${operation}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(args),
      })
      return { status: r.status, text: await r.text() }
    },
    [operation, args],
  )
}

export async function startSession({ viewport = { width: 1100, height: 800 }, env = {} } = {}) {
  mkdirSync(shots, { recursive: true })
  const program = startProgram({ env })
  const address = await program.waitStdout((out) => out.match(ADDRESS)?.[0], 'address')
  const profile = tempFolder('zerlino-e2e-chromium-')
  const browser = await chromium.launchPersistentContext(profile.dir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumFlags,
    viewport,
  })
  const page = browser.pages()[0] ?? (await browser.newPage())
  const messageBoxes = []
  page.on('dialog', (d) => {
    messageBoxes.push(d.message())
    d.accept()
  })

  const session = {
    program,
    page,
    address,
    messageBoxes,
    call: (operation, ...args) => callFromPage(page, operation, ...args),
    async open(query = '') {
      await page.goto(address + query)
      await page.waitForFunction(() => document.documentElement.dataset.events === 'connected')
      await page.locator('[data-testid=log-view] .entry', { hasText: 'erfolgreich gestartet' }).first().waitFor()
    },
    async logLines() {
      return (await page.locator('[data-testid=log-view] .entry').allTextContents()).map((l) => l.trim())
    },
    async waitForLog(text) {
      await until(`log line "${text}"`, async () => (await session.logLines()).some((l) => l.includes(text))).catch(
        async (err) => {
          throw new Error(`${err.message}\nlog: ${JSON.stringify(await session.logLines())}`)
        },
      )
    },
    // Settings as saved by the program (config.json), once the predicate holds.
    async config(predicate = () => true, what = 'settings') {
      return until(what, () => {
        try {
          const c = program.config()
          return predicate(c) && c
        } catch {
          return false
        }
      })
    },
    async shot(name) {
      await page.waitForTimeout(150) // transitions settle
      await page.screenshot({ path: path.join(shots, `${name}.png`) })
    },
    async close() {
      await browser.close()
      profile.remove()
      return program.stop()
    },
  }
  return session
}
