// Screenshots of the window in headless Chromium against the built program,
// at the screen sizes users have: the tab Trennseite with a file chosen, the
// preview of its analysis, the results of its split, the tab Visuell and the
// editor on a scan.
//
//   node tools/screenshots/window_screenshots.mjs OUT_FOLDER [SCAN.pdf]
//
// ZERLINO_BUILD_DIR names the build (default build/). Without SCAN.pdf the
// editor shows a 12-page scan made by the browser tests' PDF tool.

import { execFileSync } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { buildDir, tempFolder } from '../../tests/e2e/program.mjs'
import { startSession, until } from '../../tests/e2e/session.mjs'

const out = path.resolve(process.argv[2] ?? 'docs/screenshots')
mkdirSync(out, { recursive: true })
const files = tempFolder('zerlino-shots-')
const dir = (...parts) => path.join(files.dir, ...parts)
const pdf = (...args) => execFileSync(path.join(buildDir, 'tests/e2e/zerlino_e2e_pdfs'), args, { encoding: 'utf8' })
mkdirSync(dir('out'))
const batch = dir('Stapel.pdf')
pdf(
  'text',
  batch,
  ...Array.from({ length: 24 }, (_, i) => (i % 4 === 3 ? '$DEZEDUDUDI$|Trennblatt' : `Rechnung ${1000 + Math.floor(i / 4)}|Seite ${(i % 4) + 1}`)),
)
const scan = process.argv[3] ? path.resolve(process.argv[3]) : dir('Scan.pdf')
if (!process.argv[3]) pdf('scan', scan, '12')

const s = await startSession({ viewport: { width: 1920, height: 1080 } })
try {
  await s.open()
  const loaded = JSON.parse((await s.call('LoadConfig')).text)
  await s.call('SaveConfig', { ...loaded, defaultOutputFolder: dir('out') })
  const shot = async (name) => {
    await s.page.waitForTimeout(300)
    await s.page.screenshot({ path: path.join(out, `${name}.png`) })
  }
  for (const [width, height] of [
    [800, 600],
    [1280, 800],
    [1920, 1080],
    [2560, 1440],
  ]) {
    await s.page.setViewportSize({ width, height })
    const at = `${width}x${height}`
    // An output folder per size: each split writes the batch anew.
    mkdirSync(dir('out', at))
    await s.call('SaveConfig', { ...loaded, defaultOutputFolder: dir('out', at) })
    await s.open(`&file=${encodeURIComponent(batch)}`)
    await s.page.locator('[data-tab=trennseite]').click()
    await shot(`${at}-trennseite`)
    await s.page.locator('[data-testid=start]').click()
    const preview = s.page.locator('[data-testid=preview]')
    await preview.waitFor()
    await shot(`${at}-vorschau`)
    await preview.getByRole('button', { name: 'Jetzt Trennen' }).click()
    await preview.waitFor({ state: 'detached' })
    // The results, opened from the bottom bar once the split has ended.
    const results = s.page.locator('[data-testid=results]')
    await until('results', async () => {
      if (await results.count()) return true
      const button = s.page.locator('[data-testid=results-open]')
      if (await button.count()) await button.click()
      return false
    })
    await shot(`${at}-ergebnis`)
    await results.getByRole('button', { name: 'Schließen' }).last().click()
    await s.open(`&file=${encodeURIComponent(scan)}`)
    await s.page.locator('[data-tab=visuell]').click()
    await shot(`${at}-visuell`)
    await s.page.locator('[data-testid=open-editor]').click()
    const editor = s.page.locator('[data-testid=editor]')
    await until('pictures', async () => (await editor.locator('[data-testid=page] img').count()) >= 6)
    await s.page.waitForTimeout(1000)
    await shot(`${at}-editor`)
    await editor.getByRole('button', { name: 'Abbrechen' }).click()
    await editor.waitFor({ state: 'detached' })
  }
  console.log(`Bildschirmfotos in ${out}`)
} finally {
  await s.close()
  files.remove()
}
