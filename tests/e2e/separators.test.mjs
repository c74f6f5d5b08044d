// A scan with a Patch T sheet, split from the tab "Trennseite" with the patch
// codes ticked: the preview tells where the sheet was read, and the split
// writes the documents around it without the sheet.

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
const pageCount = (file) => JSON.parse(pdf('inspect', file)).pages.length

before(async () => {
  files = tempFolder('zerlino-e2e-separators-')
  mkdirSync(dir('out'))
  // Three pages, the Patch T sheet, two pages: fed skewed and noisy.
  pdf('patchscan', dir('Stapel.pdf'), 'cccTcc')
  s = await startSession()
  await s.open()
  const loaded = JSON.parse((await s.call('LoadConfig')).text)
  await s.call('SaveConfig', { ...loaded, defaultOutputFolder: dir('out'), skipPreview: false, separatorKinds: '' })
  await s.open(`&file=${encodeURIComponent(dir('Stapel.pdf'))}`)
})

after(async () => {
  await s?.close()
  files?.remove()
})

test('the patch choice on the tab is saved and sent with the tab\'s mode', async () => {
  await s.page.locator('[data-tab=trennseite]').click()
  const patch = s.page.locator('[data-testid=separator-kinds] [data-kind=patch] input')
  await patch.check()
  await s.config((c) => c.separatorKinds === 'patch', 'separatorKinds saved')
  await s.page.locator('[data-testid=start]').click()
  await s.waitForLog('Modus: auto,patch')
})

test('the preview names the sheet\'s code, where it was read and its page, and asks no check', async () => {
  const preview = s.page.locator('[data-testid=preview]')
  await preview.waitFor({ timeout: 120000 })
  const causes = await preview.locator('[data-testid=split-cause]').allTextContents()
  assert.equal(causes.length, 1, JSON.stringify(causes))
  assert.match(causes[0], /Trennung: Patch T \((oben|unten)\), Seite 4/)
  assert.equal(await preview.locator('[data-testid=check-split]').count(), 0)
  assert.deepEqual(await preview.locator('[data-testid=file-name]').allTextContents(), ['_part1', '_part2'])
  await s.shot('separators-preview-patch')
})

test('"Jetzt Trennen" writes the pages before and after the sheet, the sheet in neither', async () => {
  await s.page.locator('[data-testid=preview]').getByRole('button', { name: 'Jetzt Trennen' }).click()
  const written = await until('two documents', () => {
    const names = readdirSync(dir('out')).filter((n) => n.endsWith('.pdf')).sort()
    return names.length === 2 && names
  })
  assert.deepEqual(written, ['Stapel_part1.pdf', 'Stapel_part2.pdf'])
  assert.deepEqual(written.map((n) => pageCount(dir('out', n))), [3, 2])
})
