// Every action answers: missing inputs and failed operations are said next
// to the button, links open in a tab of the browser, and the settings refuse
// what cannot work.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { buildDir, tempFolder } from './program.mjs'
import { startSession, until } from './session.mjs'

const pdfTool = path.join(buildDir, 'tests/e2e/zerlino_e2e_pdfs')
let s, files
const dir = (...parts) => path.join(files.dir, ...parts)
const notice = (place) => s.page.locator(`[data-testid=notice-${place}] .text`)
const noticeText = async (place) => (await notice(place).textContent()).trim()

async function saveSettings(changes) {
  const loaded = JSON.parse((await s.call('LoadConfig')).text)
  assert.equal((await s.call('SaveConfig', { ...loaded, ...changes })).status, 200)
}

before(async () => {
  files = tempFolder('zerlino-e2e-actions-')
  mkdirSync(dir('eingang'))
  execFileSync(pdfTool, ['text', dir('Stapel.pdf'), 'Rechnung 1|Seite 1', 'Lieferschein 2'])
  s = await startSession()
  await s.open()
})

after(async () => {
  await s?.close()
  files?.remove()
})

test('the automation buttons answer beside themselves, also when the backend refuses', async () => {
  await s.page.locator('[data-tab=watcher]').click()
  await s.page.locator('[data-testid=watch-toggle]').click()
  await notice('actions').waitFor()
  assert.equal(await noticeText('actions'), 'Bitte wählen Sie zuerst einen Quellordner aus.')

  // Watching the output folder would feed the program its own files.
  await saveSettings({ defaultOutputFolder: dir('eingang'), serviceWatchFolder: dir('eingang'), lastMode: 'watcher' })
  await s.open()
  await s.page.locator('[data-testid=watch-toggle]').click()
  await until('refusal shown', async () => (await noticeText('actions').catch(() => '')).startsWith('Fehler: Fehler beim Starten des Watchers'))
  assert.match(await noticeText('actions'), /der Ausgabeordner ist der überwachte Ordner/)
  assert.equal((await s.page.locator('[data-testid=watch-toggle]').textContent()).includes('Überwachung starten'), true)

  await s.page.getByRole('button', { name: 'Ausgabe öffnen' }).click()
  await until('folder named', async () => (await noticeText('watcher-output').catch(() => '')) !== '')
  assert.equal(await noticeText('watcher-output'), `Der Ausgabeordner liegt hier: ${dir('eingang')}`)
  assert.deepEqual(s.messageBoxes, [])
})

test('in a browser the manual opens in a new tab, and "Ausgabeordner öffnen" says where the folder is', async () => {
  await s.page.locator('[data-tab=trennseite]').click()
  // The product's site is not reached from the tests; the tab gets a stand-in page.
  await s.page.context().route('https://www.dezedududi.de/**', (r) => r.fulfill({ contentType: 'text/html', body: 'Anleitung' }))
  const [tab] = await Promise.all([
    s.page.context().waitForEvent('page'),
    s.page.getByRole('button', { name: 'Online-Anleitung öffnen' }).click(),
  ])
  await tab.waitForURL('https://www.dezedududi.de/anleitung/')
  await tab.close()
  assert.equal(s.program.stderr.text.includes('xdg-open'), false)

  await s.page.getByRole('button', { name: 'Ausgabeordner öffnen' }).click()
  await until('folder named', async () => (await noticeText('actions').catch(() => '')) !== '')
  assert.equal(await noticeText('actions'), `Der Ausgabeordner liegt hier: ${dir('eingang')}`)
})

test('"Verarbeitung Starten" on the tab Visuell opens the editor, no text analysis', async () => {
  await s.page.goto(`${s.address}&file=${encodeURIComponent(dir('Stapel.pdf'))}`)
  await s.page.locator('[data-testid=log-view] .entry', { hasText: 'erfolgreich gestartet' }).first().waitFor()
  await s.page.locator('[data-tab=visuell]').click()
  await s.page.locator('[data-testid=start]').click()
  const editor = s.page.getByRole('dialog', { name: 'PDF-Zerlino Visueller Editor' })
  await editor.waitFor()
  await editor.locator('[data-testid=page]').first().waitFor()
  assert.equal((await s.logLines()).some((l) => l.includes('Starte Analyse')), false)
  await editor.getByRole('button', { name: 'Abbrechen' }).click()
  await editor.waitFor({ state: 'detached' })
})

test('settings: an invalid pattern is refused in German, a tray folder dialog names the tray, the theme redraws open dialogs', async () => {
  await s.open()
  await s.page.getByRole('button', { name: 'Einstellungen' }).click()
  const settings = s.page.getByRole('dialog', { name: 'PDF-Zerlino Einstellungen' })
  await settings.waitFor()

  // Live theme switch: the buttons of the open dialog take the dark palette at once.
  await settings.locator('[data-testid=theme]').selectOption('dark')
  const exportButton = settings.getByRole('button', { name: 'Exportieren' })
  await until('dark buttons', async () => (await exportButton.evaluate((b) => getComputedStyle(b).color)) === 'rgb(248, 250, 252)')
  // Text and face switch together: never light text on the light face.
  assert.equal(await exportButton.evaluate((b) => getComputedStyle(b).backgroundColor), 'rgb(30, 36, 45)')
  await s.shot('settings-dark-live')
  await settings.locator('[data-testid=theme]').selectOption('light')

  await settings.locator('.nav-button[data-panel=renaming]').click()
  await settings.locator('[data-testid=smart-renaming]').check()
  await settings.getByText('Experten-Modus (Regex)').click()
  await settings.locator('[data-testid=smart-regex]').fill('Rechnung (\\d+')
  const problem = settings.locator('[data-testid=regex-problem]')
  await until('problem shown', async () => (await problem.textContent()).trim() !== '')
  assert.equal((await problem.textContent()).trim(), "Ungültiger regulärer Ausdruck: fehlende schließende Klammer ')' bei: Rechnung (\\d+")
  await settings.getByRole('button', { name: 'Speichern & Schließen' }).click()
  await s.page.waitForTimeout(300)
  assert.equal(await settings.isVisible(), true, 'the dialog stays open')
  assert.notEqual(s.program.config().smartRenamingRegex, 'Rechnung (\\d+')
  await settings.locator('[data-testid=smart-regex]').fill('Rechnung (\\d+)')
  await settings.getByRole('button', { name: 'Speichern & Schließen' }).click()
  await settings.waitFor({ state: 'hidden' })
  await s.config((c) => c.smartRenamingRegex === 'Rechnung (\\d+)', 'valid pattern saved')

  await s.page.getByRole('button', { name: 'Einstellungen' }).click()
  await settings.locator('.nav-button[data-panel=trays]').click()
  await settings.getByText('Ablagen-Routing aktivieren').click()
  await settings.getByRole('button', { name: '+ Ablage hinzufügen' }).click()
  await settings.locator('input[placeholder="Bezeichnung (z.B. Lieferscheine)"]').fill('Post')
  await settings.getByTitle('Zielordner wählen').click()
  const chooser = s.page.locator('[data-testid=page-chooser]')
  await chooser.waitFor()
  assert.equal(await chooser.getAttribute('aria-label'), 'Wählen Sie den Zielordner für Ablage 1 (Post) aus')
  await s.page.keyboard.press('Escape')
  await chooser.waitFor({ state: 'detached' })
})
