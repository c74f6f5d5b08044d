// Files and folders dragged onto the page from a browser, against the real
// backend: a drop carries the file manager's URI list (the page never gets a
// path from a browser's File object), the path is checked by the program and
// set on the field under the pointer, or on the open tab's input when dropped
// elsewhere on the page.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { pathToFileURL } from 'node:url'
import { after, before, test } from 'node:test'
import { buildDir, tempFolder } from './program.mjs'
import { startSession, until } from './session.mjs'

const pdfTool = path.join(buildDir, 'tests/e2e/zerlino_e2e_pdfs')
const firstLines = (file) => JSON.parse(execFileSync(pdfTool, ['inspect', file], { encoding: 'utf8' })).pages.map((p) => p.text.split('\n')[0])
let s, files
const dir = (...parts) => path.join(files.dir, ...parts)
const field = (type) => s.page.locator(`[data-testid=path-${type}]`)
const shown = async (type) => (await field(type).locator('.path-text').textContent()).trim()
const message = (type) => s.page.locator(`[data-testid=drop-message-${type}]`)

// Drags onto `selector` as a file manager does: enter, move, drop, with the
// files' URI list (or only the bytes of a file, as a browser gives a file
// from elsewhere).
async function drop(selector, { paths = [], bytesOf = null, events = ['dragenter', 'dragover', 'drop'] } = {}) {
  const uris = paths.map((p) => pathToFileURL(p).href)
  await s.page.evaluate(
    ([selector, uris, bytesOf, events]) => {
      const target = document.querySelector(selector)
      const data = new DataTransfer()
      if (uris.length) data.setData('text/uri-list', `# dragged\r\n${uris.join('\r\n')}\r\n`)
      if (bytesOf) data.items.add(new File(['%PDF-1.4\n'], bytesOf, { type: 'application/pdf' }))
      const fire = (type) => target.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }))
      for (const type of events) fire(type)
    },
    [selector, uris, bytesOf, events],
  )
}

before(async () => {
  files = tempFolder('zerlino-e2e-drop-')
  for (const sub of ['Eingang Büro', 'Ablage 2026']) mkdirSync(dir(sub))
  execFileSync(pdfTool, ['text', dir('Eingang Büro', 'Stapel #1.pdf'), 'Rechnung 1001|Seite 1', '$DEZEDUDUDI$|Trennblatt', 'Lieferschein 77'])
  execFileSync(pdfTool, ['text', dir('Eingang Büro', 'Rückseiten.pdf'), 'Rückseite 1'])
  // A simplex scanner's two runs: the fronts in order, the backs from the last.
  mkdirSync(dir('Duplex Scan'))
  execFileSync(pdfTool, ['text', dir('Duplex Scan', 'scan_0007.pdf'), 'Vorderseite 1', 'Vorderseite 3'])
  execFileSync(pdfTool, ['text', dir('Duplex Scan', 'scan_0008.pdf'), 'Rueckseite 4', 'Rueckseite 2'])
  writeFileSync(dir('Eingang Büro', 'notiz.pdf'), 'Einkaufsliste: Toner, Papier\n')
  s = await startSession()
  await s.open()
})

after(async () => {
  await s?.close()
  files?.remove()
})

test('a PDF dropped onto the source field and a folder onto the output field are taken, and the run starts with them', async () => {
  // While dragging, the page says what a drop will do and the field under the pointer lights up.
  await drop('[data-testid=path-folder] .path-display', { paths: [dir('Ablage 2026')], events: ['dragenter', 'dragover'] })
  await s.page.locator('[data-testid=drop-overlay]', { hasText: 'Ordner ablegen: Er wird als Ausgabeordner übernommen.' }).waitFor()
  assert.equal(await field('folder').getAttribute('class').then((c) => c.includes('drop-target')), true)
  await s.shot('drop-target')
  // Leaving the page takes the target away again.
  await drop('[data-testid=path-folder] .path-display', { paths: [dir('Ablage 2026')], events: ['dragleave'] })
  await s.page.locator('[data-testid=drop-overlay]').waitFor({ state: 'detached' })

  await drop('[data-testid=path-folder] .path-display', { paths: [dir('Ablage 2026')] })
  await s.config((c) => c.defaultOutputFolder === dir('Ablage 2026'), 'dropped output folder saved')
  await drop('[data-testid=path-file] .path-display', { paths: [dir('Eingang Büro', 'Stapel #1.pdf')] })
  await until('dropped source shown', async () => (await shown('file')) === dir('Eingang Büro', 'Stapel #1.pdf'))

  await s.page.locator('[data-testid=start]').click()
  await s.waitForLog('Starte Analyse für: Stapel #1.pdf')
  await s.page.locator('[data-testid=preview]').getByRole('button', { name: 'Jetzt Trennen' }).click()
  await s.waitForLog('Verarbeitung erfolgreich abgeschlossen!')
  assert.equal(readdirSync(dir('Ablage 2026')).filter((n) => n.endsWith('.pdf')).length, 2)
})

test('a drop anywhere on the page sets the input of the open tab', async () => {
  await drop('.tab-area', { paths: [dir('Eingang Büro', 'Rückseiten.pdf')] })
  await until('source set from the page', async () => (await shown('file')) === dir('Eingang Büro', 'Rückseiten.pdf'))

  await s.page.locator('[data-tab=watcher]').click()
  await drop('.tab-area', { paths: [dir('Eingang Büro')], events: ['dragenter', 'dragover'] })
  await s.page.locator('[data-testid=drop-overlay]', { hasText: 'Quellordner der Automatisierung' }).waitFor()
  await drop('.tab-area', { paths: [dir('Eingang Büro')], events: ['drop'] })
  await s.config((c) => c.serviceWatchFolder === dir('Eingang Büro'), 'dropped watch folder saved')
  assert.equal(await shown('watcherFolder'), dir('Eingang Büro'))
  await s.page.locator('[data-tab=trennseite]').click()
})

test('the wrong kind, several files or a file without a path get a German message beside the field and set nothing', async () => {
  const source = await shown('file')
  const cases = [
    ['file', { paths: [dir('Ablage 2026')] }, 'Bitte eine PDF-Datei ablegen.'],
    ['file', { paths: [dir('Eingang Büro', 'notiz.pdf')] }, 'Die Datei ist keine PDF-Datei'],
    ['file', { paths: [dir('Eingang Büro', 'Stapel #1.pdf'), dir('Eingang Büro', 'Rückseiten.pdf')] }, 'Bitte nur eine PDF-Datei ablegen.'],
    ['file', { bytesOf: 'Anhang.pdf' }, 'Der Browser nennt den Speicherort dieser Datei nicht'],
    ['folder', { paths: [dir('Eingang Büro', 'Stapel #1.pdf')] }, 'Bitte einen Ordner ablegen.'],
  ]
  for (const [type, what, text] of cases) {
    await drop(`[data-testid=path-${type}] .path-display`, what)
    await message(type).filter({ hasText: text }).waitFor()
  }
  assert.equal(await shown('file'), source)
  assert.equal(await shown('folder'), dir('Ablage 2026'))
  assert.equal(s.program.config().defaultOutputFolder, dir('Ablage 2026'))
  await s.shot('drop-wrong-kind')

  // A fitting drop takes the message away.
  await drop('[data-testid=path-folder] .path-display', { paths: [dir('Eingang Büro')] })
  await message('folder').waitFor({ state: 'detached' })
  await s.config((c) => c.defaultOutputFolder === dir('Eingang Büro'), 'folder taken after the message')
})

test('two PDFs dropped on the duplex tab become front and back in the order given; the tab says which became which', async () => {
  await s.page.locator('[data-tab=beidseitig]').click()
  const side = async (key) => (await s.page.locator(`[data-testid=duplex-${key}] .path-text`).textContent()).trim()
  const note = s.page.locator('[data-testid=duplex-drop-note]')
  const fronts = dir('Duplex Scan', 'scan_0007.pdf')
  const backs = dir('Duplex Scan', 'scan_0008.pdf')

  await drop('.tab-area', { paths: [fronts, backs], events: ['dragenter', 'dragover'] })
  await s.page.locator('[data-testid=drop-overlay]', { hasText: 'die erste wird die Vorderseiten-PDF, die zweite die Rückseiten-PDF' }).waitFor()
  await drop('.tab-area', { paths: [fronts, backs], events: ['dragleave'] })

  // Onto the tab, onto the back side, and in the other order: the first file is always the front.
  const cases = [
    ['.tab-area', [fronts, backs]],
    ['[data-testid=duplex-backPdf] .path-display', [backs, fronts]],
    ['[data-testid=duplex-frontPdf] .path-display', [fronts, backs]],
  ]
  for (const [target, [first, second]] of cases) {
    await drop(target, { paths: [first, second] })
    await until(`${path.basename(first)} as front`, async () => (await side('frontPdf')) === first && (await side('backPdf')) === second)
    await note
      .filter({ hasText: `„${path.basename(first)}“ als Vorderseiten-PDF, „${path.basename(second)}“ als Rückseiten-PDF` })
      .waitFor()
  }
  await s.shot('drop-duplex-pair')

  // The top of each side's first page shows which file holds which side.
  const topOf = (key) =>
    s.page.locator(`[data-testid=duplex-first-lines-${key}]`).evaluate((img) => img.complete && img.naturalWidth > 0 && img.src)
  const tops = await until('first lines shown', async () => {
    const [front, back] = [await topOf('frontPdf'), await topOf('backPdf')]
    return front && back && { front, back }
  })
  assert.notEqual(tops.front, tops.back)
  // Dropped the wrong way round: one click puts front and back right.
  const swap = s.page.locator('[data-testid=duplex-swap]')
  await swap.click()
  await until('sides swapped', async () => (await side('frontPdf')) === backs && (await side('backPdf')) === fronts)
  await until(
    'first lines swapped',
    async () => (await topOf('frontPdf')) === tops.back && (await topOf('backPdf')) === tops.front,
  )
  await swap.click()
  await until('sides back', async () => (await side('frontPdf')) === fronts && (await side('backPdf')) === backs)

  // The merge takes them as they were dropped: front 1, back 2, front 3, back 4.
  await s.page.locator('[data-testid=start]').click()
  await s.waitForLog('Erfolgreich zusammengeführt! Gespeichert unter: ')
  const merged = readdirSync(dir('Eingang Büro')).filter((n) => n.includes('Beidseitig'))
  assert.deepEqual(merged, ['scan_0007_Beidseitig.pdf'])
  assert.deepEqual(firstLines(dir('Eingang Büro', merged[0])), ['Vorderseite 1', 'Rueckseite 2', 'Vorderseite 3', 'Rueckseite 4'])

  // Three files are refused; nothing changes and the note goes.
  await drop('.tab-area', { paths: [backs, fronts, dir('Eingang Büro', 'Rückseiten.pdf')] })
  await message('frontPdf').filter({ hasText: 'Bitte nur eine PDF-Datei ablegen, oder zwei' }).waitFor()
  await note.waitFor({ state: 'detached' })
  assert.equal(await side('frontPdf'), fronts)
  assert.equal(await side('backPdf'), backs)

  // A pair with a file that is no PDF sets neither side and names the file beside its side.
  await drop('.tab-area', { paths: [backs, dir('Eingang Büro', 'notiz.pdf')] })
  await message('backPdf').filter({ hasText: 'notiz.pdf: Die Datei ist keine PDF-Datei' }).waitFor()
  assert.equal(await side('frontPdf'), fronts)
  assert.equal(await side('backPdf'), backs)
  await s.page.locator('[data-tab=trennseite]').click()
})
