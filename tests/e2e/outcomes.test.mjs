// What a run tells the user: a split that wrote nothing is a failure, never a
// success, a long analysis can be cancelled with the UI usable after it, and a
// cancelled batch tells which files it wrote and which it did not start, and
// the watcher's file in hand can be cancelled while the watch goes on.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { buildDir, sourceDir, tempFolder } from './program.mjs'
import { startSession, until } from './session.mjs'

const pdfTool = path.join(buildDir, 'tests/e2e/zerlino_e2e_pdfs')
let s, files
const dir = (...parts) => path.join(files.dir, ...parts)
const pdf = (...args) => execFileSync(pdfTool, args, { encoding: 'utf8' })
const SUCCESS = 'Verarbeitung erfolgreich abgeschlossen'

async function saveSettings(changes) {
  const loaded = JSON.parse((await s.call('LoadConfig')).text)
  assert.equal((await s.call('SaveConfig', { ...loaded, ...changes })).status, 200)
}

before(async () => {
  files = tempFolder('zerlino-e2e-outcomes-')
  pdf('text', dir('Stapel.pdf'), 'Rechnung 1001|Seite 1', '$DEZEDUDUDI$|Trennblatt', 'Lieferschein 77', '$DEZEDUDUDI$|Trennblatt', 'Mahnung 5')
  pdf('scan', dir('Scan.pdf'), '60')
  s = await startSession()
  await s.open()
})

after(async () => {
  await s?.close()
  files?.remove()
})

test('an output folder deleted before "Jetzt Trennen" is a failure in the log, the counts and the results', async () => {
  mkdirSync(dir('out'))
  await saveSettings({ defaultOutputFolder: dir('out') })
  await s.open(`&file=${encodeURIComponent(dir('Stapel.pdf'))}`)
  await s.page.locator('[data-testid=start]').click()
  const preview = s.page.locator('[data-testid=preview]')
  await preview.waitFor()

  rmSync(dir('out'), { recursive: true })
  await preview.getByRole('button', { name: 'Jetzt Trennen' }).click()

  const summary = s.page.locator('[data-testid=results-summary]')
  await summary.waitFor()
  assert.equal(await summary.evaluate((e) => e.classList.contains('bad')), true)
  assert.equal(await s.page.locator('[data-testid=results-written]').count(), 0)
  await until('error counted', async () => {
    const text = await s.page.locator('[data-testid=error-count]').textContent().catch(() => '')
    return Number.parseInt(text, 10) >= 1
  })
  const lines = await s.logLines()
  assert.ok(lines.some((l) => l.includes('Fehler beim Trennen')), JSON.stringify(lines))
  assert.ok(!lines.some((l) => l.includes(SUCCESS)), JSON.stringify(lines))
  assert.equal(existsSync(dir('out')), false, 'the split must not recreate a deleted output folder')
  await s.shot('outcomes-output-folder-gone')
})

test('one document of two that cannot be written ends the run with an error line, an error count and a failed status', async () => {
  mkdirSync(dir('out3'))
  pdf('text', dir('Ablagen.pdf'), 'Rechnung 2001|Seite 1', '$DEZEDUDUDI$|Trennblatt', 'Lieferschein 88')
  // The second document's name is taken by a folder that an overwrite cannot replace: it fails, the first is written.
  mkdirSync(dir('out3', 'Ablagen_part2.pdf'))
  await saveSettings({ defaultOutputFolder: dir('out3'), detectText: false, fileConflictMode: 'overwrite', enableSmartRenaming: false })
  await s.open(`&file=${encodeURIComponent(dir('Ablagen.pdf'))}`)
  await s.page.locator('[data-tab=trennseite]').click()
  await s.page.locator('[data-testid=start]').click()
  const preview = s.page.locator('[data-testid=preview]')
  await preview.waitFor()
  await preview.getByRole('button', { name: 'Jetzt Trennen' }).click()

  await s.waitForLog('1 von 2 Dateien geschrieben, 1 fehlgeschlagen')
  await s.page.locator('[data-testid=results-summary]').waitFor()
  const status = s.page.locator('[data-testid=status]')
  await until('failed status', async () => (await status.textContent()).trim() === 'Mit Fehlern beendet')
  assert.equal(await status.getAttribute('role'), 'status', 'the status is the live region')
  const errors = Number.parseInt(await s.page.locator('[data-testid=error-count]').textContent(), 10)
  assert.ok(errors >= 1, `errors counted: ${errors}`)
  const lines = await s.logLines()
  assert.ok(!lines.some((l) => l.includes(SUCCESS)), JSON.stringify(lines))
  assert.match(lines.at(-1), /\[Fehler\] 1 von 2 Dateien geschrieben, 1 fehlgeschlagen/)
  assert.deepEqual(readdirSync(dir('out3')).sort(), ['Ablagen_part1.pdf', 'Ablagen_part2.pdf'])
  await s.shot('outcomes-partial-failure')
})

test('an encrypted file gets the German sentence beside the button, the technical text as a detail', async () => {
  const locked = path.join(sourceDir, 'tests/samples/paperless-password-is-test.pdf')
  await s.open(`&file=${encodeURIComponent(locked)}`)
  await s.page.locator('[data-tab=trennseite]').click()
  await s.page.locator('[data-testid=start]').click()
  const notice = s.page.locator('[data-testid=notice-actions]')
  await notice.waitFor()
  assert.match(await notice.locator('.text').innerText(), /^Die PDF-Datei ist mit einem Kennwort geschützt/)
  assert.equal(await notice.getAttribute('role'), 'alert')
  const detail = notice.locator('[data-testid=notice-detail]')
  assert.equal(await detail.evaluate((d) => d.open), false, 'the technical text waits behind "Details"')
  await until('failed status', async () => (await s.page.locator('[data-testid=status]').textContent()).trim() === 'Mit Fehlern beendet')
  await s.shot('outcomes-encrypted')
})

test('a long analysis is cancelled: "Abgebrochen", no preview, and the next run works', async () => {
  mkdirSync(dir('out2'))
  await saveSettings({ defaultOutputFolder: dir('out2'), detectText: true, searchWords: 'Rechnung' })
  await s.open(`&file=${encodeURIComponent(dir('Scan.pdf'))}`)
  await s.page.locator('[data-tab=ocr]').click()
  await s.page.locator('[data-testid=start]').click()
  const cancel = s.page.locator('[data-testid=cancel-run]')
  await cancel.waitFor()
  await s.page.waitForTimeout(1500) // well inside the recognition of 60 pages
  await cancel.click()

  await s.waitForLog('Abgebrochen')
  await until('run ended', async () => (await cancel.count()) === 0)
  const lines = await s.logLines()
  assert.equal(await s.page.locator('[data-testid=preview]').count(), 0)
  assert.ok(!lines.some((l) => l.startsWith('Fehler') || l.includes(SUCCESS)), JSON.stringify(lines))

  // Usable again: a short analysis runs to its preview.
  await s.open(`&file=${encodeURIComponent(dir('Stapel.pdf'))}`)
  await s.page.locator('[data-tab=trennseite]').click()
  await s.page.locator('[data-testid=start]').click()
  await s.page.locator('[data-testid=preview]').waitFor()
  assert.equal(await s.page.locator('[data-testid=preview] [data-testid=thumb-strip]').count(), 3)
})

test('a batch of five files cancelled while the third is read lists two files written and three not started', async () => {
  mkdirSync(dir('batch'))
  mkdirSync(dir('out4'))
  for (const name of ['a', 'b', 'd', 'e']) pdf('text', dir('batch', `${name}.pdf`), `Rechnung ${name}|Seite 1`, 'Lieferschein 9')
  // The third file takes long to read: sixty scanned pages to recognise.
  pdf('scan', dir('batch', 'c.pdf'), '60')
  await saveSettings({
    defaultOutputFolder: dir('out4'),
    detectText: true,
    searchWords: 'Rechnung',
    enableSmartRenaming: false,
    serviceWatchFolder: dir('batch'),
    serviceWatchMode: 'ocr',
  })
  await s.open()
  await s.page.locator('[data-tab=watcher]').click()
  await s.page.locator('[data-testid=process-folder]').click()
  const status = s.page.locator('[data-testid=status]')
  await until('third file', async () => (await status.textContent()).trim().startsWith('Datei 3 von 5'), 120000)
  await s.page.locator('[data-testid=cancel-run]').click()

  await s.page.locator('[data-testid=results-summary]').waitFor()
  await until('cancelled status', async () => (await status.textContent()).trim() === 'Abgebrochen')
  const files = (await s.page.locator('[data-testid=results-files] li').allTextContents()).map((t) => t.trim())
  assert.equal(files.length, 5, JSON.stringify(files))
  assert.match(files[0], /^a\.pdf: [1-9]\d* geschrieben$/)
  assert.match(files[1], /^b\.pdf: [1-9]\d* geschrieben$/)
  assert.deepEqual(files.slice(2), ['c.pdf: nicht gestartet', 'd.pdf: nicht gestartet', 'e.pdf: nicht gestartet'])
  assert.equal(await s.page.locator('[data-testid=results-not-started]').count(), 3)
  const written = readdirSync(dir('out4'))
  assert.ok(written.length >= 2 && written.every((n) => /^[ab]_/.test(n)), JSON.stringify(written))
  // Each file written ended well; the batch ends with the cancel, not as finished.
  const lines = await s.logLines()
  assert.match(lines.at(-1), /\[Warnung\] Abgebrochen nach /)
  assert.ok(!lines.some((l) => l.includes('Stapelverarbeitung abgeschlossen')), JSON.stringify(lines))
  await s.shot('outcomes-batch-cancelled')
})

test('the watcher names the file it splits, "Abbrechen" cancels that file and the watch goes on', async () => {
  mkdirSync(dir('hot'))
  mkdirSync(dir('out5'))
  await saveSettings({
    defaultOutputFolder: dir('out5'),
    detectText: true,
    searchWords: 'Rechnung',
    enableSmartRenaming: false,
    serviceWatchFolder: dir('hot'),
    serviceWatchMode: 'ocr',
  })
  await s.open()
  await s.page.locator('[data-tab=watcher]').click()
  const toggle = s.page.locator('[data-testid=watch-toggle]')
  await toggle.click()
  await until('watching', async () => (await toggle.textContent()).includes('Überwachung stoppen'))
  const status = s.page.locator('[data-testid=status]')

  // Sixty scanned pages to recognise: long enough to cancel.
  copyFileSync(dir('Scan.pdf'), dir('hot', 'Lang.pdf'))
  await until('the file in hand', async () => (await status.textContent()).trim().startsWith('Datei Lang.pdf: '), 120000)
  await s.page.locator('[data-testid=cancel-run]').click()
  await until('waiting again', async () => (await status.textContent()).trim() === 'Wartet auf neue PDFs...', 60000)
  assert.equal(await s.page.locator('[data-testid=cancel-run]').count(), 0)
  assert.equal((await toggle.textContent()).includes('Überwachung stoppen'), true, 'the watch goes on')
  assert.deepEqual(readdirSync(dir('out5')).filter((n) => n.startsWith('Lang')), [])

  // The next file is split as usual.
  copyFileSync(dir('Stapel.pdf'), dir('hot', 'Post.pdf'))
  await until('the next file split', () => readdirSync(dir('out5')).some((n) => n.startsWith('Post')), 120000)
  await toggle.click()
  await until('stopped', async () => (await toggle.textContent()).includes('Überwachung starten'))
})
