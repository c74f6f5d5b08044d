// How the program opens a browser on itself: xdg-open gets a private file,
// never the address; the bridge's key stands in no process's argument list
// or environment; an address whose one-time code is spent opens nothing for
// another client; and the page opened that way works in headless Chromium.

import assert from 'node:assert/strict'
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { openBrowser, startProgram, tempFolder } from './program.mjs'
import { ADDRESS, until } from './session.mjs'

const work = tempFolder('zerlino-e2e-opening-')
const records = path.join(work.dir, 'records')
const stubs = path.join(work.dir, 'bin')
const runtime = path.join(work.dir, 'runtime')
let program, profile, browser, printed

// Every process started through xdg-open leaves its argument list, its
// environment and a copy of the file it was given.
function writeRecordingXdgOpen() {
  mkdirSync(records)
  mkdirSync(stubs)
  mkdirSync(runtime, { mode: 0o700 })
  const stub = path.join(stubs, 'xdg-open')
  writeFileSync(
    stub,
    `#!/bin/sh
tr '\\0' '\\n' < /proc/$$/cmdline > "${records}/args-$$"
tr '\\0' '\\n' < /proc/$$/environ > "${records}/env-$$"
cp -- "$1" "${records}/page-$$" 2>/dev/null
exit 0
`,
  )
  chmodSync(stub, 0o755)
}

// The file xdg-open was given: the last entry of its argument list (the
// shell running the stub stands first).
const openedFile = () => recorded('args-')[0].trim().split('\n').at(-1)

const recorded = (prefix) =>
  readdirSync(records)
    .filter((f) => f.startsWith(prefix))
    .map((f) => readFileSync(path.join(records, f), 'utf8'))

// The argument lists and environments of every process on the machine that we may read.
function everyProcessText() {
  const texts = []
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    for (const part of ['cmdline', 'environ']) {
      try {
        texts.push(readFileSync(`/proc/${pid}/${part}`, 'latin1'))
      } catch {
        // gone, or not ours to read
      }
    }
  }
  return texts
}

before(async () => {
  writeRecordingXdgOpen()
  program = startProgram({ env: { PATH: `${stubs}:${process.env.PATH}`, XDG_RUNTIME_DIR: runtime } })
  printed = await program.waitStdout((out) => out.match(ADDRESS)?.[0], 'address')
  await until('xdg-open to be called', () => recorded('page-').length > 0, 30000)
  profile = tempFolder('zerlino-e2e-chromium-')
  browser = await openBrowser(profile.dir)
})

after(async () => {
  await browser?.close()
  profile?.remove()
  await program?.stop()
  work.remove()
})

test('the browser is opened on a private file, the page works, and the key is in no argument list', async () => {
  const opened = openedFile()
  assert.equal(path.dirname(opened), path.join(runtime, 'pdf-zerlino'))
  assert.equal(statSync(path.dirname(opened)).mode & 0o777, 0o700)
  assert.equal(statSync(opened).mode & 0o777, 0o600)

  const page = browser.pages()[0] ?? (await browser.newPage())
  await page.goto(`file://${opened}`)
  await page.waitForURL(/^http:\/\/127\.0\.0\.1:\d+\/$/)
  await page.locator('[data-testid=log-view] .entry', { hasText: 'erfolgreich gestartet' }).first().waitFor()
  await page.waitForFunction(() => document.documentElement.dataset.events === 'connected')
  const version = await page.evaluate(async () => (await fetch('/api/App/GetAppVersion', { method: 'POST', body: '[]' })).status)
  assert.equal(version, 200, 'calls of the page carry the cookie')

  const port = new URL(page.url()).port
  const cookie = (await browser.cookies()).find((c) => c.name === `zerlino-${port}`)
  assert.ok(cookie, 'the code was exchanged for the cookie')
  assert.equal(cookie.httpOnly, true)
  assert.equal(cookie.sameSite, 'Strict')
  const key = cookie.value
  assert.match(key, /^[0-9a-f]{64}$/)
  const seen = [...recorded('args-'), ...recorded('env-'), ...recorded('page-'), program.stdout.text, program.stderr.text]
  for (const text of [...seen, ...everyProcessText()]) assert.equal(text.includes(key), false, 'the key leaked')
})

test('an address whose code is spent opens nothing for another client', async () => {
  const [file] = recorded('page-')
  const forwarded = file.match(/url=([^"]+)"/)[1].replaceAll('&amp;', '&')
  // Spent by the browser above.
  assert.equal((await fetch(forwarded)).status, 403)
  // The printed address holds a code of its own: once, then never again.
  const first = await fetch(printed)
  assert.equal(first.status, 200)
  const replayed = await fetch(printed)
  assert.equal(replayed.status, 403)
  assert.match(await replayed.text(), /Einmal-Code/)
})

test('the opening file goes when the program ends', async () => {
  const opened = openedFile()
  assert.equal(existsSync(opened), true)
  const result = await program.stop()
  assert.equal(result.code, 0)
  assert.equal(existsSync(opened), false)
})
