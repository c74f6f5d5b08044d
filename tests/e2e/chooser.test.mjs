// The page's own file and folder chooser, reached through the path rows as a
// user reaches it: it never chooses a folder it could not list, opens at the
// field's value, makes new folders and shows what a folder holds.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, rmSync, statSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { buildDir, tempFolder } from './program.mjs'
import { startSession, until } from './session.mjs'

const pdfTool = path.join(buildDir, 'tests/e2e/zerlino_e2e_pdfs')
let s, files
const dir = (...parts) => path.join(files.dir, ...parts)
const chooser = () => s.page.locator('[data-testid=page-chooser]')
const pathField = () => chooser().locator('input[aria-label=Ordner]')
const choose = () => chooser().getByRole('button', { name: 'Ordner wählen' })

async function showInChooser(folder) {
  await pathField().fill(folder)
  await pathField().press('Enter')
}

before(async () => {
  files = tempFolder('zerlino-e2e-chooser-')
  for (const sub of ['scans', 'ausgabe']) mkdirSync(dir(sub))
  execFileSync(pdfTool, ['text', dir('scans', 'Stapel.pdf'), 'Rechnung 1|Seite 1', 'Lieferschein 2'])
  s = await startSession()
  await s.open()
})

after(async () => {
  await s?.close()
  files?.remove()
})

test('a folder that cannot be read cannot be chosen: the output never lands in the folder listed before', async () => {
  await s.page.locator('[data-testid=path-folder] .btn').click()
  await chooser().waitFor()
  await showInChooser(dir('scans'))
  await until('scans listed', async () => (await pathField().inputValue()) === dir('scans'))
  await showInChooser(dir('gibt-es-nicht'))
  await chooser().getByText('Ordner kann nicht gelesen werden').waitFor()
  assert.equal(await choose().isDisabled(), true, '"Ordner wählen" stays off after a failed listing')
  assert.equal(await chooser().getByRole('alert').count(), 1, 'the failure is announced')

  // A path typed but not listed is listed first when "Ordner wählen" is pressed.
  await showInChooser(dir('ausgabe'))
  await until('ausgabe listed', async () => !(await choose().isDisabled()))
  await pathField().fill(dir('auch-nicht-da'))
  await choose().click()
  await chooser().getByRole('alert').filter({ hasText: 'Ordner kann nicht gelesen werden' }).waitFor()
  assert.equal(await chooser().isVisible(), true)

  // A folder that went away after it was listed is refused, with the reason in German.
  mkdirSync(dir('gleich-weg'))
  await showInChooser(dir('gleich-weg'))
  await until('gleich-weg listed', async () => !(await choose().isDisabled()))
  rmSync(dir('gleich-weg'), { recursive: true })
  await choose().click()
  await chooser().getByRole('alert').filter({ hasText: 'Die Datei oder der Ordner ist nicht vorhanden' }).waitFor()
  assert.equal(await chooser().isVisible(), true)

  await showInChooser(dir('ausgabe'))
  await until('ausgabe listed', async () => !(await choose().isDisabled()))
  await choose().click()
  await chooser().waitFor({ state: 'detached' })
  await s.config((c) => c.defaultOutputFolder === dir('ausgabe'), 'output folder saved')
})

test('the file chooser lists PDFs with size and date; the folder chooser shows them greyed', async () => {
  await s.page.locator('[data-testid=path-file] .btn').click()
  await chooser().waitFor()
  await showInChooser(dir('scans'))
  const entry = chooser().getByRole('button', { name: 'Stapel.pdf' })
  await entry.waitFor()
  const size = statSync(dir('scans', 'Stapel.pdf')).size
  const kb = new Intl.NumberFormat('de-DE', { maximumFractionDigits: 1 }).format(size / 1024)
  assert.equal((await entry.locator('.size').textContent()).trim(), size < 1024 ? `${size} B` : `${kb} KB`)
  assert.match(await entry.locator('.date').textContent(), /^\d\d\.\d\d\.\d{4}, \d\d:\d\d$/)
  await entry.dblclick()
  await chooser().waitFor({ state: 'detached' })
  // The chosen path comes back through the pending call, a moment after the chooser closed.
  const shown = () => s.page.locator('[data-testid=path-file] .path-text').textContent()
  await until('chosen file shown', async () => (await shown()).trim() === dir('scans', 'Stapel.pdf'))

  // The output folder's chooser opens at the field's value, not in the folder listed last.
  await s.page.locator('[data-testid=path-folder] .path-display').click()
  await chooser().waitFor()
  await until('opened at the output folder', async () => (await pathField().inputValue()) === dir('ausgabe'))
  await showInChooser(dir('scans'))
  const greyed = chooser().getByRole('button', { name: 'Stapel.pdf' })
  await greyed.waitFor()
  assert.equal(await greyed.isDisabled(), true)
  assert.equal(await chooser().getByText('keine PDF-Dateien').count(), 0)
  await chooser().getByRole('button', { name: 'Abbrechen' }).click()
  await chooser().waitFor({ state: 'detached' })
})

test('"Neuer Ordner" makes the folder and chooses it; the home folder is a place', async () => {
  await s.page.locator('[data-testid=path-folder] .btn').click()
  await chooser().waitFor()
  await until('opened at the output folder', async () => (await pathField().inputValue()) === dir('ausgabe'))

  await chooser().getByRole('button', { name: 'Neuer Ordner' }).click()
  await chooser().locator('[data-testid=new-folder-name]').fill('a/b')
  await chooser().getByRole('button', { name: 'Anlegen' }).click()
  await chooser().getByRole('alert').filter({ hasText: 'Ungültiger Ordnername' }).waitFor()
  await chooser().locator('[data-testid=new-folder-name]').fill('Rechnungen 2026')
  await chooser().getByRole('button', { name: 'Anlegen' }).click()
  await chooser().getByRole('button', { name: 'Rechnungen 2026' }).waitFor()
  assert.equal(existsSync(dir('ausgabe', 'Rechnungen 2026')), true)
  await choose().click()
  await s.config((c) => c.defaultOutputFolder === dir('ausgabe', 'Rechnungen 2026'), 'new folder chosen')

  await s.page.locator('[data-testid=path-folder] .btn').click()
  await chooser().waitFor()
  await chooser().getByRole('navigation', { name: 'Orte' }).getByRole('button', { name: 'Persönlicher Ordner' }).click()
  await until('home listed', async () => (await pathField().inputValue()) === s.program.home)
  await s.shot('chooser-folder')
  await s.page.keyboard.press('Escape')
  await chooser().waitFor({ state: 'detached' })
  assert.equal(s.program.config().defaultOutputFolder, dir('ausgabe', 'Rechnungen 2026'), 'Escape cancels')
})
