// The whole program from a browser: pdf-zerlino without a display serves
// its UI, headless Chromium opens the printed address.

import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { buildDir, openBrowser, startProgram, tempFolder } from './program.mjs'
import { callFromPage } from './session.mjs'

const shots = path.join(buildDir, 'e2e-screenshots')
let program, profile, browser, page, address

const call = (operation, ...args) => callFromPage(page, operation, ...args)

// Many calls at once, `parallel` at a time.
function callMany(operation, argLists, parallel = 8) {
  return page.evaluate(
    async ([operation, argLists, parallel]) => {
      const queue = [...argLists]
      const worker = async () => {
        while (queue.length) {
          const args = queue.shift()
          await fetch(`/api/App/${operation}`, {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify(args),
          })
        }
      }
      await Promise.all(Array.from({ length: parallel }, worker))
    },
    [operation, argLists, parallel],
  )
}

const logLines = async () => (await page.locator('[data-testid=log-view] .entry').allTextContents()).map((l) => l.trim())
const bodyBackground = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor)

async function waitForLog(predicate, what) {
  await page.waitForFunction(
    ([source]) => {
      const lines = [...document.querySelectorAll('[data-testid=log-view] .entry')].map((e) => e.textContent.trim())
      return new Function('lines', `return (${source})(lines)`)(lines)
    },
    [predicate.toString()],
    { timeout: 30000 },
  ).catch(async (err) => {
    throw new Error(`${what}: ${err.message}\nlog: ${JSON.stringify(await logLines())}`)
  })
}

// The settings operations arrive with the settings store; until a build has
// them, the tests that save settings are reported as skipped.
async function settingsBound(t) {
  const probe = await call('LoadConfig')
  if (probe.status === 404) {
    t.skip('LoadConfig/SaveConfig sind in diesem Build nicht gebunden')
    return false
  }
  return true
}

async function reloadAndWaitForWelcome() {
  await page.goto(address)
  await waitForLog((lines) => lines.some((l) => l.endsWith('PDF-Zerlino erfolgreich gestartet. Bereit.')), 'welcome')
  await page.waitForFunction(() => document.documentElement.dataset.events === 'connected')
}

before(async () => {
  mkdirSync(shots, { recursive: true })
  program = startProgram()
  address = await program.waitStdout((out) => out.match(/http:\/\/127\.0\.0\.1:\d+\/\?code=[0-9a-f]{64}/)?.[0], 'address')
  profile = tempFolder('zerlino-e2e-chromium-')
  browser = await openBrowser(profile.dir)
  page = browser.pages()[0] ?? (await browser.newPage())
})

after(async () => {
  await browser?.close()
  profile?.remove()
  const result = await program?.stop()
  assert.equal(result?.code, 0, 'pdf-zerlino ends with exit code 0 on SIGTERM')
})

test('prints the address and no debug lines, and refuses a request without the token', async () => {
  assert.match(program.stdout.text, /keine Anzeige gefunden/)
  assert.doesNotMatch(program.stdout.text + program.stderr.text, /Icon size/)
  const bare = await fetch(address.replace(/\?code=.*/, ''))
  assert.equal(bare.status, 403)
})

test('greets, shows the seven tabs and starts in the light theme', async () => {
  await reloadAndWaitForWelcome()
  const lines = await logLines()
  assert.match(lines[0], /^\[\d\d:\d\d:\d\d\] Willkommen bei PDF-Zerlino$/)
  assert.match(lines[1], /^\[\d\d:\d\d:\d\d\] PDF-Zerlino erfolgreich gestartet\. Bereit\.$/)
  assert.deepEqual(await page.locator('[role=tab] .label').allTextContents(), [
    'Trennseite', 'Stempel', 'Suchwort', 'Visuell', 'Automatisierung', 'Seiten', 'Beidseitig',
  ])
  assert.equal(await page.title(), 'PDF-Zerlino')
  assert.equal(await page.locator('[data-testid=status]').textContent(), 'Bereit')
  assert.equal(await bodyBackground(), 'rgb(255, 255, 255)')
  await page.screenshot({ path: path.join(shots, 'ui-light.png') })
})

test('a tab click is saved as lastMode', async (t) => {
  if (!(await settingsBound(t))) return
  await page.locator('[data-tab=seiten]').click()
  assert.equal(await page.locator('[data-tab=seiten]').getAttribute('aria-selected'), 'true')
  for (let i = 0; i < 100 && program.config().lastMode !== 'seiten'; i++) await new Promise((r) => setTimeout(r, 100))
  assert.equal(program.config().lastMode, 'seiten')
  await reloadAndWaitForWelcome()
  assert.equal(await page.locator('[data-tab=seiten]').getAttribute('aria-selected'), 'true')
})

test('a file given at start is chosen on the tab Trennseite', async () => {
  const file = '/scans/Stapel März & Co.pdf'
  await page.goto(`${address}&file=${encodeURIComponent(file)}`)
  await waitForLog((lines) => lines.some((l) => l.endsWith('PDF-Zerlino erfolgreich gestartet. Bereit.')), 'welcome')
  assert.equal(await page.locator('[data-tab=trennseite]').getAttribute('aria-selected'), 'true')
  assert.equal((await page.locator('[data-testid=path-file] .path-text').textContent()).trim(), file)
  await reloadAndWaitForWelcome()
  assert.equal(await page.locator('[data-testid=path-file] .path-text').textContent().then((t) => t.includes(file)), false)
})

test('log lines of a real backend call reach the log view', async () => {
  const reply = await call('AnalyzePDF', '/nirgends/Stapel.pdf', 'auto', 1, '')
  assert.notEqual(reply.status, 200)
  // The kind's German sentence first, the technical text as its detail.
  assert.match(reply.text, /^Die Datei oder der Ordner ist nicht vorhanden\nDetails: [Ff]ehler/)
  await waitForLog((lines) => lines.some((l) => l.endsWith('] Starte Analyse für: Stapel.pdf')), 'analysis line')
})

test('the log keeps the newest 1000 lines', async () => {
  await callMany('AnalyzePDF', Array.from({ length: 510 }, (_, i) => [`/nirgends/datei-${i}.pdf`, 'auto', 1, '']))
  await waitForLog((lines) => lines.some((l) => l.includes('datei-509.pdf')) && lines.length === 1000, 'last call')
  const lines = await logLines()
  assert.equal(lines.length, 1000)
  assert.ok(!lines.some((l) => l.includes('Willkommen')), 'the oldest lines are gone')
})

test('dark theme and debug mode from the saved settings: dark at once, 2000 lines with milliseconds', async (t) => {
  if (!(await settingsBound(t))) return
  const loaded = await call('LoadConfig')
  const config = { ...JSON.parse(loaded.text), theme: 'dark', enableDebugMode: true }
  assert.equal((await call('SaveConfig', config)).status, 200)
  await reloadAndWaitForWelcome()
  assert.equal(await bodyBackground(), 'rgb(18, 22, 28)')
  assert.match((await logLines())[0], /^\[\d\d:\d\d:\d\d\.\d{3}\] Willkommen bei PDF-Zerlino$/)
  await page.screenshot({ path: path.join(shots, 'ui-dark.png') })

  await callMany('AnalyzePDF', Array.from({ length: 1010 }, (_, i) => [`/nirgends/gross-${i}.pdf`, 'auto', 1, '']))
  await waitForLog((lines) => lines.length === 2000, '2000 lines')
  // Every call sends at least two lines in debug mode, so more than 2000 arrived.
  const lines = await logLines()
  assert.equal(lines.length, 2000)
  assert.ok(!lines.some((l) => l.includes('Willkommen')))
})

test('dialogs are answered by the page chooser', async () => {
  const folder = tempFolder('zerlino-e2e-files-')
  try {
    mkdirSync(path.join(folder.dir, 'Eingang'))
    writeFileSync(path.join(folder.dir, 'Eingang', 'Stapel.pdf'), '%PDF-1.4\n')
    writeFileSync(path.join(folder.dir, 'Eingang', 'notiz.txt'), 'x')

    const chosenFolder = call('BrowseFolder')
    const chooser = page.locator('[data-testid=page-chooser]')
    await chooser.waitFor()
    assert.equal(await chooser.getAttribute('aria-label'), 'Wählen Sie den Ausgabeordner aus')
    await chooser.locator('input[aria-label=Ordner]').fill(folder.dir)
    await chooser.locator('input[aria-label=Ordner]').press('Enter')
    await chooser.getByRole('button', { name: 'Eingang' }).click()
    await page.screenshot({ path: path.join(shots, 'ui-chooser.png') })
    await chooser.getByRole('button', { name: 'Ordner wählen' }).click()
    assert.deepEqual(await chosenFolder, { status: 200, text: JSON.stringify(path.join(folder.dir, 'Eingang')) })

    const chosenFile = call('BrowseFile')
    await chooser.waitFor()
    await chooser.locator('input[aria-label=Ordner]').fill(path.join(folder.dir, 'Eingang'))
    await chooser.locator('input[aria-label=Ordner]').press('Enter')
    await chooser.getByRole('button', { name: 'Stapel.pdf' }).waitFor()
    assert.equal(await chooser.getByRole('button', { name: 'notiz.txt' }).count(), 0)
    await chooser.getByRole('button', { name: 'Stapel.pdf' }).dblclick()
    assert.deepEqual(await chosenFile, {
      status: 200,
      text: JSON.stringify(path.join(folder.dir, 'Eingang', 'Stapel.pdf')),
    })

    const cancelled = call('BrowseFile')
    await chooser.waitFor()
    await chooser.getByRole('button', { name: 'Abbrechen' }).click()
    assert.deepEqual(await cancelled, { status: 200, text: '""' })
    await chooser.waitFor({ state: 'detached' })
  } finally {
    folder.remove()
  }
})

test('dropping a file onto the page does nothing', async () => {
  const prevented = await page.evaluate(() =>
    ['dragover', 'drop'].map((type) => {
      const e = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() })
      document.querySelector('main').dispatchEvent(e)
      return e.defaultPrevented
    }),
  )
  assert.deepEqual(prevented, [true, true])
})
