// The preview's page pictures and "Im Editor korrigieren": the detected
// documents open in the editor, cut, with the separator sheet deleted, and
// are written from there. The editor gets the PDF through the bridge's file
// route, in pieces, and keeps up with a long scan.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { buildDir, tempFolder } from './program.mjs'
import { startSession, until } from './session.mjs'

const pdfTool = path.join(buildDir, 'tests/e2e/zerlino_e2e_pdfs')
let s, files
const dir = (...parts) => path.join(files.dir, ...parts)
const pdf = (...args) => execFileSync(pdfTool, args, { encoding: 'utf8' })
const firstLines = (file) => JSON.parse(pdf('inspect', file)).pages.map((p) => p.text.split('\n')[0])
const requests = []

before(async () => {
  files = tempFolder('zerlino-e2e-preview-')
  mkdirSync(dir('out'))
  pdf('text', dir('Stapel.pdf'), 'Rechnung 1001|Seite 1', 'Rechnung 1001|Seite 2', '$DEZEDUDUDI$|Trennblatt', 'Lieferschein 77')
  s = await startSession()
  await s.open()
  const loaded = JSON.parse((await s.call('LoadConfig')).text)
  await s.call('SaveConfig', { ...loaded, defaultOutputFolder: dir('out') })
  s.page.on('request', (r) => requests.push({ url: r.url(), range: r.headers().range ?? '' }))
  await s.open(`&file=${encodeURIComponent(dir('Stapel.pdf'))}`)
})

after(async () => {
  await s?.close()
  files?.remove()
})

test('the preview shows each document\'s pages as pictures', async () => {
  await s.page.locator('[data-testid=start]').click()
  const preview = s.page.locator('[data-testid=preview]')
  await preview.waitFor()
  const strips = preview.locator('[data-testid=thumb-strip]')
  assert.equal(await strips.count(), 2)
  await until('pictures drawn', () =>
    preview.evaluate((p) => [...p.querySelectorAll('[data-testid=thumb-strip] img')].filter((i) => i.complete && i.naturalWidth > 0).length === 3),
  )
  assert.deepEqual(await strips.nth(0).locator('img').evaluateAll((imgs) => imgs.map((i) => i.alt)), ['Seite 1', 'Seite 2'])
  assert.deepEqual(await strips.nth(1).locator('img').evaluateAll((imgs) => imgs.map((i) => i.alt)), ['Seite 4'])
  await s.shot('preview-thumbnails')
})

test('"Im Editor korrigieren": cut and cleaned as detected, corrected, written', async () => {
  requests.length = 0
  await s.page.locator('[data-testid=correct-in-editor]').click()
  const editor = s.page.getByRole('dialog', { name: 'PDF-Zerlino Visueller Editor' })
  await editor.locator('[data-testid=page]').nth(3).waitFor()
  const tiles = editor.locator('[data-testid=page]')
  assert.deepEqual(
    await tiles.evaluateAll((ts) => ts.map((t) => t.getAttribute('aria-label'))),
    ['Seite 1', 'Seite 2, danach getrennt', 'Seite 3, gelöscht', 'Seite 4'],
  )
  assert.equal((await editor.locator('[data-testid=document-count]').textContent()).trim(), 'Ergibt 2 neue Dokumente')
  await s.shot('editor-from-preview')

  // The correction: page 2 becomes a document of its own.
  await tiles.nth(0).focus()
  await s.page.keyboard.press('s')
  assert.equal((await editor.locator('[data-testid=document-count]').textContent()).trim(), 'Ergibt 3 neue Dokumente')
  await editor.getByRole('button', { name: 'Fertig & Splitten' }).click()
  await editor.waitFor({ state: 'detached', timeout: 60000 })
  const written = await until('three documents', () => {
    const names = readdirSync(dir('out')).filter((n) => n.endsWith('.pdf')).sort()
    return names.length === 3 && names
  })
  assert.deepEqual(
    written.map((f) => firstLines(dir('out', f))),
    [['Rechnung 1001'], ['Rechnung 1001'], ['Lieferschein 77']],
  )

  // The pictures are the engine's, cut from the file; the file itself never travels whole.
  const pictureRequests = requests.filter((r) => r.url.includes('/api/pdf/page?'))
  assert.ok(pictureRequests.length >= 4, `the editor's pictures came from the engine: ${pictureRequests.length}`)
  assert.equal(requests.some((r) => r.url.includes('ReadLocalPdfBase64')), false, 'no base64 transport')
})

test('with smart renaming the preview names each document as the split then writes it', async () => {
  mkdirSync(dir('benannt'))
  writeFileSync(dir('benannt', 'Rechnung_1001.pdf'), '%PDF-1.4 schon da')
  const loaded = JSON.parse((await s.call('LoadConfig')).text)
  await s.call('SaveConfig', { ...loaded, enableSmartRenaming: true, defaultOutputFolder: dir('benannt') })
  await s.open(`&file=${encodeURIComponent(dir('Stapel.pdf'))}`)
  await s.page.locator('[data-testid=start]').click()
  const preview = s.page.locator('[data-testid=preview]')
  await preview.waitFor()
  const names = (await preview.locator('[data-testid=file-name]').allTextContents()).map((n) => n.trim())
  assert.deepEqual(names, ['Rechnung_1001_1.pdf', 'Lieferschein_77.pdf'])
  await s.shot('preview-smart-names')

  await preview.getByRole('button', { name: 'Jetzt Trennen' }).click()
  const expected = [...names, 'Rechnung_1001.pdf'].sort().join()
  await until('the named documents', () => readdirSync(dir('benannt')).sort().join() === expected)
  assert.deepEqual(firstLines(dir('benannt', 'Rechnung_1001_1.pdf')), ['Rechnung 1001', 'Rechnung 1001'])
})

// A long scan in the editor: the grid holds the tiles near the view, not
// one per page; End takes the keyboard to the last page, whose picture
// comes; larger tiles make fewer columns, keep the page at the top in view
// and get pictures as wide as they are shown.
test('a long scan in the editor: the tiles near the view, End to the last page, larger tiles', async () => {
  pdf('scan', dir('Lang.pdf'), '150')
  await s.open(`&file=${encodeURIComponent(dir('Lang.pdf'))}`)
  await s.page.locator('[data-tab=visuell]').click()
  await s.page.locator('[data-testid=open-editor]').click()
  const editor = s.page.getByRole('dialog', { name: 'PDF-Zerlino Visueller Editor' })
  const tiles = editor.locator('[data-testid=page]')
  await tiles.first().waitFor()
  const grid = () =>
    editor.evaluate((e) => {
      const body = e.querySelector('.body')
      const shown = [...e.querySelectorAll('[data-testid=page]')]
      const inView = shown.filter((t) => {
        const r = t.getBoundingClientRect()
        const b = body.getBoundingClientRect()
        return r.bottom > b.top && r.top < b.bottom
      })
      return {
        tiles: shown.length,
        columns: getComputedStyle(e.querySelector('.grid')).gridTemplateColumns.split(' ').length,
        height: body.scrollHeight,
        view: body.clientHeight,
        firstInView: Number(inView[0]?.dataset.index),
      }
    })
  const start = await until('rows measured', async () => {
    const g = await grid()
    return g.height > 10 * g.view && g
  })
  assert.ok(start.tiles < 150, `tiles put up: ${start.tiles}`)

  await tiles.first().focus()
  await s.page.keyboard.press('End')
  await until('the last page focused', async () => (await s.page.evaluate(() => document.activeElement?.getAttribute('aria-label'))) === 'Seite 150')
  await until('its picture', () =>
    editor.locator('[data-testid=page][data-index="149"] img').evaluate((i) => i.complete && i.naturalWidth > 0).catch(() => false),
  )
  assert.equal(await editor.locator('[data-testid=page][data-index="0"]').count(), 0, 'the first rows are taken down at the end')
  await s.page.keyboard.press('Home')
  await until('the first page focused', async () => (await s.page.evaluate(() => document.activeElement?.getAttribute('aria-label'))) === 'Seite 1')

  // Twenty rows down, then three steps larger.
  await editor.locator('.body').evaluate((b, rows) => (b.scrollTop = rows), 20 * (start.height / Math.ceil(150 / start.columns)))
  const before = await until('scrolled', async () => {
    const g = await grid()
    return g.firstInView > 0 && g
  })
  for (let i = 0; i < 3; i++) await editor.getByRole('button', { name: 'Seiten größer' }).click()
  const after = await until('larger tiles', async () => {
    const g = await grid()
    return g.columns < before.columns && g
  })
  // The page at the top before is in the top row after.
  assert.ok(
    after.firstInView <= before.firstInView && before.firstInView < after.firstInView + after.columns,
    `${before.firstInView} -> ${after.firstInView} (${after.columns} Spalten)`,
  )
  await until('sharper pictures', () =>
    editor.evaluate((e) => {
      const tile = [...e.querySelectorAll('[data-testid=page] img')].find((i) => i.getBoundingClientRect().top > 0)
      return tile && tile.complete && tile.naturalWidth >= tile.getBoundingClientRect().width * 0.95
    }),
  )
  await s.page.keyboard.press('Escape')
  await editor.waitFor({ state: 'detached' })
})

// A preview of 45 documents: counted, only the documents near the view in
// the page, the last page reached by scrolling to the end, and Tab going
// from row to row past the ones first put up.
test('a preview of many documents puts up those near the view, scrolls to the last, and Tab goes on', async () => {
  const sheets = []
  for (let d = 1; d <= 45; d++) {
    if (d > 1) sheets.push('$DEZEDUDUDI$|Trennblatt')
    sheets.push(`Rechnung ${1000 + d}`)
  }
  pdf('text', dir('Viele.pdf'), ...sheets)
  const loaded = JSON.parse((await s.call('LoadConfig')).text)
  await s.call('SaveConfig', { ...loaded, enableSmartRenaming: false, skipPreview: false, defaultOutputFolder: dir('out') })
  await s.open(`&file=${encodeURIComponent(dir('Viele.pdf'))}`)
  await s.page.locator('[data-tab=trennseite]').click()
  await s.page.locator('[data-testid=start]').click()
  const preview = s.page.locator('[data-testid=preview]')
  await preview.waitFor()
  assert.match(await preview.locator('[data-testid=preview-count]').textContent(), /^45 Dokumente/)
  const list = preview.locator('[data-testid=preview-documents]')
  const rows = () => list.evaluate((l) => [...l.querySelectorAll('[data-u]')].map((d) => Number(/** @type {HTMLElement} */ (d).dataset.u)))
  const first = await until('documents put up', async () => {
    const r = await rows()
    return r.length > 0 && r
  })
  assert.ok(first.length < 45, `documents in the page: ${first.length}`)

  // Scrolled to the end (measured heights move it): the last page is there.
  await until('the last page', async () => {
    await list.evaluate((l) => (l.scrollTop = l.scrollHeight))
    return (await list.evaluate((l) => [...l.querySelectorAll('.page-row')].at(-1)?.textContent.trim())) === 'Seite 89'
  })
  assert.equal((await rows()).includes(0), false, 'the first documents are taken down at the end')

  // From the top, Tab walks the rows in order, beyond those first put up.
  await list.evaluate((l) => (l.scrollTop = 0))
  await until('the first document again', async () => (await rows()).includes(0))
  await list.focus()
  const reached = []
  for (let i = 0; i < 30; i++) {
    await s.page.keyboard.press('Tab')
    const u = await s.page.evaluate(() => document.activeElement?.closest('[data-u]')?.getAttribute('data-u'))
    if (u) reached.push(Number(u))
  }
  assert.deepEqual(reached, [...reached].sort((a, b) => a - b), `rows in order: ${reached}`)
  assert.ok(reached.at(-1) > Math.max(...first), `Tab reached ${reached.at(-1)}, first put up ${first}`)
  await s.page.keyboard.press('Escape')
  await preview.waitFor({ state: 'detached' })
})
