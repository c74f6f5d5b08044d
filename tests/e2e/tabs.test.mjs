// The processing tabs, the preview and the visual editor from a browser,
// against the real backend: files are chosen with the page's own chooser,
// written documents are read back from disk.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdirSync, readdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { buildDir, openBrowser, startProgram, tempFolder } from './program.mjs'
import { until } from './session.mjs'

const shots = path.join(buildDir, 'e2e-screenshots')
const pdfTool = path.join(buildDir, 'tests/e2e/zerlino_e2e_pdfs')
let program, profile, browser, page, address, files
const messages = [] // texts of the message boxes, answered with OK

const pdf = (...args) => execFileSync(pdfTool, args, { encoding: 'utf8' })
const inspect = (file) => JSON.parse(pdf('inspect', file)).pages
const listPdfs = (dir) => readdirSync(dir).filter((n) => n.endsWith('.pdf')).sort()
const dir = (...parts) => path.join(files.dir, ...parts)

const logLines = async () => (await page.locator('[data-testid=log-view] .entry').allTextContents()).map((l) => l.trim())

async function waitForLog(text) {
  await until(`log line "${text}"`, async () => (await logLines()).some((l) => l.includes(text))).catch(async (err) => {
    throw new Error(`${err.message}\nlog: ${JSON.stringify(await logLines())}`)
  })
}

// Answers an open dialog of the page chooser with a file or a folder.
async function choose(target, { folder = false } = {}) {
  const chooser = page.locator('[data-testid=page-chooser]')
  await chooser.waitFor()
  const input = chooser.locator('input[aria-label=Ordner]')
  await input.fill(folder ? target : path.dirname(target))
  await input.press('Enter')
  if (folder) {
    await until('folder listing', async () => (await input.inputValue()) === target)
    await chooser.getByRole('button', { name: 'Ordner wählen' }).click()
  } else {
    await chooser.getByRole('button', { name: path.basename(target) }).dblclick()
  }
  await chooser.waitFor({ state: 'detached' })
}

async function shot(name) {
  await page.waitForTimeout(150) // transitions settle
  await page.screenshot({ path: path.join(shots, `${name}.png`) })
}

async function openTab(id) {
  await page.locator(`[data-tab=${id}]`).click()
  await until(`tab ${id}`, async () => (await page.locator(`[data-tab=${id}]`).getAttribute('aria-selected')) === 'true')
}

async function setTheme(theme) {
  await page.evaluate(async (theme) => {
    const call = async (op, args) => {
      const r = await fetch(`/api/App/${op}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(args),
      })
      return r.json()
    }
    await call('SaveConfig', [{ ...(await call('LoadConfig', [])), theme }])
  }, theme)
  await page.goto(address)
  await waitForLog('PDF-Zerlino erfolgreich gestartet. Bereit.')
  await page.waitForFunction(() => document.documentElement.dataset.events === 'connected')
}

before(async () => {
  mkdirSync(shots, { recursive: true })
  files = tempFolder('zerlino-e2e-tabs-')
  for (const d of ['in', 'out', 'batch', 'hot', 'duplex']) mkdirSync(dir(d))
  pdf('text', dir('in', 'Stapel.pdf'), 'Rechnung 1001|Seite 1', 'Rechnung 1001|Seite 2', '$DEZEDUDUDI$|Trennblatt', 'Lieferschein 77')
  pdf('text', dir('in', 'Zehn.pdf'), ...Array.from({ length: 10 }, (_, i) => `Zehn Seite ${i + 1}`))
  pdf('text', dir('in', 'Anhang.pdf'), 'Anhang Seite 1', 'Anhang Seite 2')
  pdf('text', dir('duplex', 'Vorne.pdf'), 'Vorderseite 1', 'Vorderseite 3')
  pdf('text', dir('duplex', 'Hinten.pdf'), 'Rueckseite 4', 'Rueckseite 2')
  program = startProgram()
  address = await program.waitStdout((out) => out.match(/http:\/\/127\.0\.0\.1:\d+\/\?code=[0-9a-f]{64}/)?.[0], 'address')
  profile = tempFolder('zerlino-e2e-chromium-')
  browser = await openBrowser(profile.dir)
  page = browser.pages()[0] ?? (await browser.newPage())
  page.on('dialog', (d) => {
    messages.push(d.message())
    d.accept()
  })
  await page.goto(address)
  await waitForLog('PDF-Zerlino erfolgreich gestartet. Bereit.')
  await page.waitForFunction(() => document.documentElement.dataset.events === 'connected')
})

after(async () => {
  await browser?.close()
  profile?.remove()
  files?.remove()
  await program?.stop()
})

test('a separator scan: choose file and folder, start, confirm the preview, documents on disk', async () => {
  await openTab('trennseite')
  await page.locator('[data-testid=start]').click()
  await waitForLog('Fehler: Kein Quell-Dokument ausgewählt!')

  await page.locator('[data-testid=path-file] .path-display').click()
  await choose(dir('in', 'Stapel.pdf'))
  await page.locator('[data-testid=path-folder] button', { hasText: 'Durchsuchen' }).click()
  await choose(dir('out'), { folder: true })
  await until('output folder shown', async () => (await page.locator('[data-testid=path-folder] .path-text').textContent()) === dir('out'))
  await until('output folder saved', () => program.config().defaultOutputFolder === dir('out'))

  await page.locator('[data-testid=start]').click()
  const preview = page.locator('[data-testid=preview]')
  await preview.waitFor()
  const titles = await preview.locator('.doc-title').allTextContents()
  assert.equal(titles.length, 2)
  assert.match(titles[0], /^Neues Dokument 1/)
  assert.deepEqual(await preview.locator('.part-label').allTextContents(), ['_part1', '_part2'])
  assert.deepEqual(await preview.locator('.page-row').allTextContents(), ['Seite 1', 'Seite 2', 'Seite 4'])
  await shot('preview-light')

  // Cancelling writes nothing; the second run is confirmed.
  await preview.getByRole('button', { name: 'Abbrechen' }).click()
  await waitForLog('Vorschau abgebrochen. Es wurden keine Dateien getrennt.')
  assert.deepEqual(listPdfs(dir('out')), [])
  await page.locator('[data-testid=start]').click()
  await preview.getByRole('button', { name: 'Jetzt Trennen' }).click()
  await waitForLog('Verarbeitung erfolgreich abgeschlossen!')
  assert.equal(await page.locator('[data-testid=status]').textContent(), 'Bereit')

  const written = listPdfs(dir('out'))
  assert.deepEqual(written, ['Stapel_part1.pdf', 'Stapel_part2.pdf'])
  assert.deepEqual(
    written.map((f) => inspect(dir('out', f)).map((p) => p.text.split('\n')[0])),
    [['Rechnung 1001', 'Rechnung 1001'], ['Lieferschein 77']],
  )
})

test('the duplex merge from its tab', async () => {
  await openTab('beidseitig')
  assert.equal(await page.locator('[data-testid=path-file]').isVisible(), false)
  await page.locator('[data-testid=duplex-frontPdf] .path-display').click()
  await choose(dir('duplex', 'Vorne.pdf'))
  await page.locator('[data-testid=duplex-backPdf] .btn').click()
  await choose(dir('duplex', 'Hinten.pdf'))
  await page.locator('[data-testid=start]').click()
  await waitForLog('Erfolgreich zusammengeführt! Gespeichert unter: ')
  const merged = inspect(dir('out', 'Vorne_Beidseitig.pdf')).map((p) => p.text.split('\n')[0])
  assert.deepEqual(merged, ['Vorderseite 1', 'Rueckseite 2', 'Vorderseite 3', 'Rueckseite 4'])
})

test('the automation tab: batch run over a folder, watcher start and stop with a dropped file', async () => {
  await openTab('watcher')
  assert.equal(await page.locator('[data-testid=path-file]').isVisible(), false)
  // The modes are sent in the order they were ticked: QR first, then text.
  for (const mode of ['text', 'qr', 'stempel', 'ocr']) await page.locator(`[data-mode=${mode}] input`).uncheck()
  await page.locator('[data-mode=qr] input').check()
  await page.locator('[data-mode=text] input').check()
  const modes = await until('modes saved', () => program.config().serviceWatchMode?.endsWith('qr,text') && program.config().serviceWatchMode)
  assert.match(modes, /^(auto,)?qr,text$/)

  await page.locator('[data-testid=process-folder]').click()
  const notice = page.locator('[data-testid=notice-actions]')
  await notice.waitFor()
  assert.equal((await notice.locator('.text').textContent()).trim(), 'Bitte wählen Sie zuerst einen Quellordner aus.')

  copyFileSync(dir('in', 'Stapel.pdf'), dir('batch', 'Post.pdf'))
  await page.locator('[data-testid=path-watcherFolder] .path-display').click()
  await choose(dir('batch'), { folder: true })
  await until('watch folder saved', () => program.config().serviceWatchFolder === dir('batch'))
  await shot('tab-watcher-light')
  await page.locator('[data-testid=process-folder]').click()
  await until('batch output', () => listPdfs(dir('out')).includes('Post_part2.pdf'))

  await page.locator('[data-testid=path-watcherFolder] .btn').click()
  await choose(dir('hot'), { folder: true })
  const toggle = page.locator('[data-testid=watch-toggle]')
  await toggle.click()
  await until('watching', async () => (await toggle.textContent()).includes('Überwachung stoppen'))
  assert.equal(await page.locator('[data-testid=status]').textContent(), 'Wartet auf neue PDFs...')
  assert.equal(await page.locator('[data-testid=process-folder]').isDisabled(), true)
  copyFileSync(dir('in', 'Stapel.pdf'), dir('hot', 'Eingang.pdf'))
  await until('watcher output', () => listPdfs(dir('out')).includes('Eingang_part2.pdf'), 120000).catch(async (err) => {
    // What the program and the page said explains a miss better than the listing.
    throw new Error(
      `${err.message}\nout: ${listPdfs(dir('out'))}\nhot: ${readdirSync(dir('hot'))}\n` +
        `log: ${JSON.stringify(await logLines())}\nstderr: ${program.stderr.text.slice(-4000)}`,
    )
  })
  await toggle.click()
  await until('stopped', async () => (await toggle.textContent()).includes('Überwachung starten'))
  assert.equal(await page.locator('[data-testid=status]').textContent(), 'Bereit')
  assert.deepEqual(messages, [], 'no message boxes: every answer stands beside its button')
})

// Hovers the tile of the page at position i and presses one of its buttons.
async function tileButton(i, title) {
  const tile = page.locator('[data-testid=page]').nth(i)
  await tile.hover()
  await tile.getByTitle(title, { exact: true }).click()
}

test('the visual editor: cut, delete, turn, move, add a PDF and write the documents', async (t) => {
  // Until the backend binds the operation, the test is reported as skipped.
  const probe = await page.evaluate(async () => {
    const r = await fetch('/api/App/ExecuteAdvancedVisualSplit', {
      method: 'POST',
      body: '[]',
    })
    return r.status
  })
  if (probe === 404) return t.skip('ExecuteAdvancedVisualSplit ist in diesem Build nicht gebunden')
  await openTab('visuell')
  await page.locator('[data-testid=path-file] .path-display').click()
  await choose(dir('in', 'Zehn.pdf'))
  const outBefore = new Set(listPdfs(dir('out')))

  await page.locator('[data-testid=open-editor]').click()
  const editor = page.locator('[data-testid=editor]')
  await editor.waitFor()
  const tiles = page.locator('[data-testid=page]')
  await until('ten pages', async () => (await tiles.count()) === 10)
  await until('pictures drawn', async () => (await editor.locator('[data-testid=page] img').count()) >= 5)
  assert.equal(await editor.locator('[data-testid=document-count]').textContent(), 'Ergibt 1 neues Dokument')

  // Moving page 5 to the front and back again with Escape in between.
  await tileButton(4, 'Seite verschieben')
  assert.match(await editor.locator('[data-testid=editor-hint]').textContent(), /Verschiebe-Modus aktiv:.*Seite 5/)
  assert.equal(await editor.locator('[data-testid=target]').count(), 9)
  await page.keyboard.press('Escape')
  assert.equal(await editor.locator('[data-testid=target]').count(), 0)

  const markers = editor.locator('.marker')
  await markers.nth(2).click() // after page 3
  await markers.nth(6).click() // after page 7
  await tileButton(4, 'Seite löschen')
  await tileButton(1, 'Nach links drehen')
  assert.equal(await editor.locator('[data-testid=document-count]').textContent(), 'Ergibt 3 neue Dokumente')
  assert.equal(await tiles.nth(4).locator('.stamp').textContent(), 'GELÖSCHT')

  await editor.getByRole('button', { name: '➕ Dokument anfügen' }).click()
  await choose(dir('in', 'Anhang.pdf'))
  await until('twelve pages', async () => (await tiles.count()) === 12)
  assert.deepEqual(await tiles.locator('.number').allTextContents(), ['1', '2', '3', '4', '5', '6', '7', '8', '9', '10', '1', '2'])
  await shot('editor-light')

  await tileButton(3, 'Seite vergrößern')
  await page.locator('[data-testid=zoom] img').waitFor()
  await shot('editor-zoom-light')
  await page.locator('[data-testid=zoom]').click()

  await editor.getByRole('button', { name: 'Fertig & Splitten' }).click()
  await editor.waitFor({ state: 'detached' })
  await waitForLog('Erweiterter visueller Schnitt gestartet... Erzeuge 3 Dokumente.')

  const written = await until('three documents', () => {
    const fresh = listPdfs(dir('out')).filter((f) => !outBefore.has(f))
    return fresh.length === 3 && fresh
  })
  const docs = written.map((f) => inspect(dir('out', f)).map((p) => [p.text.split('\n')[0], p.rotate]))
  assert.deepEqual(docs, [
    [['Zehn Seite 1', 0], ['Zehn Seite 2', 270], ['Zehn Seite 3', 0]],
    [['Zehn Seite 4', 0], ['Zehn Seite 6', 0], ['Zehn Seite 7', 0]],
    [['Zehn Seite 8', 0], ['Zehn Seite 9', 0], ['Zehn Seite 10', 0], ['Anhang Seite 1', 0], ['Anhang Seite 2', 0]],
  ])
})

test('screenshots of every tab, the preview and the editor in both themes', async () => {
  for (const theme of ['light', 'dark']) {
    await setTheme(theme)
    for (const id of ['trennseite', 'stempel', 'ocr', 'visuell', 'watcher', 'seiten', 'beidseitig']) {
      await openTab(id)
      await shot(`tab-${id}-${theme}`)
    }
    if (theme === 'light') continue
    await openTab('trennseite')
    await page.locator('[data-testid=path-file] .path-display').click()
    await choose(dir('in', 'Stapel.pdf'))
    await page.locator('[data-testid=start]').click()
    await page.locator('[data-testid=preview]').waitFor()
    await shot(`preview-${theme}`)
    await page.locator('[data-testid=preview]').getByTitle('Schließen').click()
    await page.locator('[data-testid=path-file] .path-display').click()
    await choose(dir('in', 'Zehn.pdf'))
    await openTab('visuell')
    await page.locator('[data-testid=open-editor]').click()
    await until('pictures drawn', async () => (await page.locator('[data-testid=page] img').count()) >= 10)
    await page.locator('.marker').nth(2).click()
    await tileButton(5, 'Seite löschen')
    await tileButton(7, 'Seite verschieben')
    await shot(`editor-${theme}`)
    await page.keyboard.press('Escape')
    // Edits were made: "Abbrechen" asks before it drops them.
    await page.locator('[data-testid=editor]').getByRole('button', { name: 'Abbrechen' }).click()
    await page.getByRole('dialog', { name: 'Änderungen verwerfen?' }).getByRole('button', { name: 'Verwerfen und schließen' }).click()
    await page.locator('[data-testid=editor]').waitFor({ state: 'detached' })
  }
})
