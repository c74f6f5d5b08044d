// A preview corrected in the editor is still the run it corrects: with trays,
// smart names and orientation correction on, "Im Editor korrigieren", one cut
// moved, "Fertig & Splitten" writes the documents into their tray folders,
// under the names read from their first pages, with every page upright.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { buildDir, tempFolder } from './program.mjs'
import { startSession, until } from './session.mjs'

const pdfTool = path.join(buildDir, 'tests/e2e/zerlino_e2e_pdfs')
let s, files
const dir = (...parts) => path.join(files.dir, ...parts)
const pdf = (...args) => execFileSync(pdfTool, args, { encoding: 'utf8' })
const pagesOf = (file) => JSON.parse(pdf('inspect', file)).pages
const pdfsIn = (folder) => {
  try {
    return readdirSync(folder).filter((n) => n.endsWith('.pdf')).sort()
  } catch {
    return []
  }
}

before(async () => {
  files = tempFolder('zerlino-e2e-correction-')
  mkdirSync(dir('out'))
  // A tray sheet ends the document it routes; two pages lie turned in the scan.
  pdf(
    'text',
    dir('Stapel.pdf'),
    'Rechnung 1001|Seite 1',
    '@90:Rechnung 1001|Seite 2',
    '$DEZEDUDUDI$ABLAGE1$',
    '@180:Lieferschein 77|Seite 1',
    'Lieferschein 77|Anlage',
    '$DEZEDUDUDI$ABLAGE2$',
  )
  s = await startSession()
  await s.open()
  const loaded = JSON.parse((await s.call('LoadConfig')).text)
  await s.call('SaveConfig', {
    ...loaded,
    defaultOutputFolder: dir('out'),
    enableTrayRouting: true,
    enableSmartRenaming: true,
    correctOrientation: true,
    skipPreview: false,
    trays: [
      { id: 1, name: 'Rechnungen', path: dir('Rechnungen'), enabled: true },
      { id: 2, name: 'Lieferscheine', path: dir('Lieferscheine'), enabled: true },
    ],
  })
  await s.open(`&file=${encodeURIComponent(dir('Stapel.pdf'))}`)
})

after(async () => {
  await s?.close()
  files?.remove()
})

test('a cut moved in the editor keeps trays, names and upright pages', async () => {
  await s.page.locator('[data-testid=start]').click()
  const preview = s.page.locator('[data-testid=preview]')
  await preview.waitFor()
  const names = (await preview.locator('[data-testid=file-name]').allTextContents()).map((n) => n.trim())
  assert.deepEqual(names, ['Rechnung_1001.pdf', 'Lieferschein_77.pdf'])

  await s.page.locator('[data-testid=correct-in-editor]').click()
  const editor = s.page.getByRole('dialog', { name: 'PDF-Zerlino Visueller Editor' })
  const tiles = editor.locator('[data-testid=page]')
  await tiles.nth(5).waitFor()
  assert.deepEqual(await tiles.evaluateAll((ts) => ts.map((t) => t.getAttribute('aria-label'))), [
    'Seite 1',
    'Seite 2, danach getrennt',
    'Seite 3, gelöscht',
    'Seite 4',
    'Seite 5',
    'Seite 6, gelöscht',
  ])

  // The cut after page 2 moves behind page 4: the first page of the
  // delivery note goes to the invoice.
  await tiles.nth(1).focus()
  await s.page.keyboard.press('s')
  await tiles.nth(3).focus()
  await s.page.keyboard.press('s')
  assert.equal(await tiles.nth(3).getAttribute('aria-label'), 'Seite 4, danach getrennt')
  assert.equal((await editor.locator('[data-testid=document-count]').textContent()).trim(), 'Ergibt 2 neue Dokumente')
  await editor.getByRole('button', { name: 'Fertig & Splitten' }).click()
  await editor.waitFor({ state: 'detached', timeout: 60000 })

  await until('both documents in their trays', () => pdfsIn(dir('Rechnungen')).length + pdfsIn(dir('Lieferscheine')).length === 2)
  assert.deepEqual(pdfsIn(dir('Rechnungen')), ['Rechnung_1001.pdf'])
  assert.deepEqual(pdfsIn(dir('Lieferscheine')), ['Lieferschein_77.pdf'])
  assert.deepEqual(pdfsIn(dir('out')), [])

  const invoice = pagesOf(dir('Rechnungen', 'Rechnung_1001.pdf'))
  assert.deepEqual(
    invoice.map((p) => p.text.split('\n').slice(0, 2).join(' ')),
    ['Rechnung 1001 Seite 1', 'Rechnung 1001 Seite 2', 'Lieferschein 77 Seite 1'],
  )
  const delivery = pagesOf(dir('Lieferscheine', 'Lieferschein_77.pdf'))
  assert.deepEqual(delivery.map((p) => p.text.split('\n').slice(0, 2).join(' ')), ['Lieferschein 77 Anlage'])
  assert.deepEqual([...invoice, ...delivery].map((p) => p.rotate), [0, 0, 0, 0], 'every page upright')
})
