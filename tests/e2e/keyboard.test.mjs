// Keyboard and accessibility: each dialog takes the focus, holds Tab, closes
// on Escape and gives the focus back; a document is edited in the visual
// editor with the keyboard alone; axe-core finds nothing serious.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync } from 'node:fs'
import { createRequire } from 'node:module'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { buildDir, sourceDir, tempFolder } from './program.mjs'
import { startSession, until } from './session.mjs'

const pdfTool = path.join(buildDir, 'tests/e2e/zerlino_e2e_pdfs')
const axePath = createRequire(path.join(sourceDir, 'frontend/package.json')).resolve('axe-core/axe.min.js')
let s, files
const dir = (...parts) => path.join(files.dir, ...parts)
const pdf = (...args) => execFileSync(pdfTool, args, { encoding: 'utf8' })
const firstLines = (file) => JSON.parse(pdf('inspect', file)).pages.map((p) => [p.text.split('\n')[0], p.rotate])

// What has the focus: its accessible name, or its text.
const focused = () =>
  s.page.evaluate(() => {
    const el = document.activeElement
    return el?.getAttribute('aria-label') || el?.getAttribute('title') || el?.textContent.trim() || el?.tagName
  })
const focusInside = (selector) => s.page.evaluate((sel) => !!document.activeElement?.closest(sel), selector)

// axe-core over the page, or over the open dialog (the page behind a modal
// dialog is out of reach and darkened on purpose); the serious and critical findings.
async function axeFindings(what, within = null) {
  if (!(await s.page.evaluate(() => typeof window.axe !== 'undefined'))) await s.page.addScriptTag({ path: axePath })
  const found = await s.page.evaluate(async (within) => {
    const context = within ? document.querySelector(within) : document
    const result = await window.axe.run(context, { resultTypes: ['violations'] })
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).slice(0, 4).join(' | ')}`)
  }, within)
  return found.map((f) => `${what}: ${f}`)
}

// Tab and Shift+Tab many times: the focus never leaves `selector`.
async function tabStaysIn(selector) {
  for (const key of ['Tab', 'Shift+Tab']) {
    for (let i = 0; i < 25; i++) {
      await s.page.keyboard.press(key)
      assert.equal(await focusInside(selector), true, `${key} ${i + 1} left ${selector}: ${await focused()}`)
    }
  }
}

before(async () => {
  files = tempFolder('zerlino-e2e-keyboard-')
  mkdirSync(dir('out'))
  pdf('text', dir('Stapel.pdf'), ...Array.from({ length: 6 }, (_, i) => `Blatt ${i + 1}`))
  s = await startSession()
  await s.open()
  const loaded = JSON.parse((await s.call('LoadConfig')).text)
  await s.call('SaveConfig', { ...loaded, defaultOutputFolder: dir('out') })
  await s.open(`&file=${encodeURIComponent(dir('Stapel.pdf'))}`)
})

after(async () => {
  await s?.close()
  files?.remove()
})

test('every dialog takes the focus, holds Tab, closes on Escape and gives the focus back', async () => {
  const cases = [
    ['Einstellungen', '[role=dialog][aria-label="PDF-Zerlino Einstellungen"]'],
    ['Trennseite drucken', '[role=dialog][aria-label="Druck-Vorschau: Standard-Trennseite"]'],
  ]
  for (const [button, dialog] of cases) {
    await s.page.getByRole('button', { name: button, exact: true }).focus()
    await s.page.keyboard.press('Enter')
    await s.page.locator(dialog).waitFor()
    await until(`focus in ${dialog}`, () => focusInside(dialog))
    await tabStaysIn(dialog)
    await s.page.keyboard.press('Escape')
    await s.page.locator(dialog).waitFor({ state: 'hidden' })
    assert.equal(await focused(), button, `focus back on "${button}"`)
  }

  // The preview of an analysis: Escape is "Abbrechen".
  await s.page.locator('[data-tab=trennseite]').click()
  await s.page.locator('[data-testid=start]').focus()
  await s.page.keyboard.press('Enter')
  const preview = '[role=dialog][aria-label="PDF-Zerlino Vorschau"]'
  await s.page.locator(preview).waitFor()
  await until('focus in the preview', () => focusInside(preview))
  await tabStaysIn(preview)
  await s.page.keyboard.press('Escape')
  await s.page.locator(preview).waitFor({ state: 'detached' })
  await s.waitForLog('Vorschau abgebrochen. Es wurden keine Dateien getrennt.')

  // The page chooser: Escape cancels.
  await s.page.locator('[data-testid=path-file] .btn').focus()
  await s.page.keyboard.press('Enter')
  const chooser = '[data-testid=page-chooser]'
  await s.page.locator(chooser).waitFor()
  await until('focus in the chooser', () => focusInside(chooser))
  await tabStaysIn(chooser)
  await s.page.keyboard.press('Escape')
  await s.page.locator(chooser).waitFor({ state: 'detached' })
  assert.equal(await focused(), 'Durchsuchen')
})

test('a document is cut, cleaned, turned and reordered in the editor with the keyboard alone', async () => {
  await s.page.locator('[data-tab=visuell]').click()
  await s.page.locator('[data-testid=open-editor]').focus()
  await s.page.keyboard.press('Enter')
  const editor = s.page.getByRole('dialog', { name: 'PDF-Zerlino Visueller Editor' })
  await editor.locator('[data-testid=page]').nth(5).waitFor()
  // One tab stop for the grid: the first page.
  await until('a page reached by Tab', async () => {
    await s.page.keyboard.press('Tab')
    return (await focused()) === 'Seite 1'
  }, 10000)

  await s.page.keyboard.press('ArrowRight') // page 2
  await s.page.keyboard.press('s') // cut after page 2
  assert.equal(await focused(), 'Seite 2, danach getrennt')
  await s.page.keyboard.press('ArrowRight') // page 3
  await s.page.keyboard.press('Delete')
  await s.page.keyboard.press('ArrowRight') // page 4
  await s.page.keyboard.press('r')
  assert.equal(await focused(), 'Seite 4, um 90° gedreht')
  // The enlarged view: Enter opens it, Escape closes it and the focus returns.
  await s.page.keyboard.press('Enter')
  await s.page.getByRole('dialog', { name: 'Seite 4 vergrößert' }).waitFor()
  await s.page.keyboard.press('Escape')
  await s.page.getByRole('dialog', { name: 'Seite 4 vergrößert' }).waitFor({ state: 'detached' })
  assert.equal(await focused(), 'Seite 4, um 90° gedreht')
  // Page 6 moves to the front: M on it, Home, M.
  await s.page.keyboard.press('End')
  await s.page.keyboard.press('m')
  await editor.getByText('Verschiebe-Modus aktiv:').waitFor()
  await s.page.keyboard.press('Home')
  await s.page.keyboard.press('m')
  assert.equal(await focused(), 'Seite 6')
  // The move dropped the cuts; cut after page 2 (now at position 3) again.
  await s.page.keyboard.press('ArrowRight')
  await s.page.keyboard.press('ArrowRight')
  await s.page.keyboard.press('s')
  assert.equal((await editor.locator('[data-testid=document-count]').textContent()).trim(), 'Ergibt 2 neue Dokumente')
  assert.deepEqual(await axeFindings('editor', '[data-testid=editor]'), [])
  // Ctrl+Z takes the cut back, Ctrl+Y makes it again; the focus stays on the page.
  const count = async () => (await editor.locator('[data-testid=document-count]').textContent()).trim()
  await s.page.keyboard.press('Control+z')
  assert.equal(await count(), 'Ergibt 1 neues Dokument')
  assert.equal(await focused(), 'Seite 2')
  await s.page.keyboard.press('Control+y')
  assert.equal(await count(), 'Ergibt 2 neue Dokumente')
  // Escape with edits made asks first; Escape there keeps the editor and its edits.
  await s.page.keyboard.press('Escape')
  const ask = s.page.getByRole('dialog', { name: 'Änderungen verwerfen?' })
  await ask.waitFor()
  assert.deepEqual(await axeFindings('editor, closing asked', '[role=dialog][aria-label="Änderungen verwerfen?"]'), [])
  await s.page.keyboard.press('Escape')
  await ask.waitFor({ state: 'detached' })
  assert.equal(await editor.count(), 1)
  assert.equal(await count(), 'Ergibt 2 neue Dokumente')

  await editor.getByRole('button', { name: 'Fertig & Splitten' }).focus()
  await s.page.keyboard.press('Enter')
  await editor.waitFor({ state: 'detached', timeout: 60000 })
  const written = await until('two documents', () => {
    const names = readdirSync(dir('out')).filter((n) => n.endsWith('.pdf')).sort()
    return names.length === 2 && names
  })
  assert.deepEqual(
    written.map((f) => firstLines(dir('out', f))),
    [
      [['Blatt 6', 0], ['Blatt 1', 0], ['Blatt 2', 0]],
      [['Blatt 4', 90], ['Blatt 5', 0]],
    ],
  )
})

test('axe-core finds nothing serious on the tabs and in the dialogs, on a small and on a large screen', async () => {
  const findings = []
  for (const size of [
    { width: 800, height: 600 },
    { width: 1920, height: 1080 },
  ]) {
    await s.page.setViewportSize(size)
    const at = `${size.width}x${size.height}`
    for (const tab of ['trennseite', 'stempel', 'ocr', 'visuell', 'watcher', 'seiten', 'beidseitig']) {
      await s.page.locator(`[data-tab=${tab}]`).click()
      await s.page.waitForTimeout(250) // colour transitions end
      findings.push(...(await axeFindings(`${at} tab ${tab}`)))
    }
    await s.page.getByRole('button', { name: 'Einstellungen', exact: true }).click()
    const settings = s.page.getByRole('dialog', { name: 'PDF-Zerlino Einstellungen' })
    for (const panel of ['general', 'trays', 'separators', 'service', 'update', 'renaming']) {
      const button = settings.locator(`.nav-button[data-panel=${panel}]`)
      if (!(await button.count())) continue
      await button.click()
      findings.push(...(await axeFindings(`${at} settings ${panel}`, '[role=dialog][aria-label="PDF-Zerlino Einstellungen"]')))
    }
    await s.page.keyboard.press('Escape')
    await s.page.getByRole('button', { name: 'Trennseite drucken', exact: true }).click()
    findings.push(...(await axeFindings(`${at} separator preview`, '[data-testid=separator-preview]')))
    await s.page.keyboard.press('Escape')
    await s.page.locator('[data-testid=path-folder] .btn').click()
    await s.page.locator('[data-testid=page-chooser]').waitFor()
    findings.push(...(await axeFindings(`${at} chooser`, '[data-testid=page-chooser]')))
    await s.page.keyboard.press('Escape')
    await s.page.locator('[data-tab=trennseite]').click()
    await s.page.locator('[data-testid=start]').click()
    await s.page.locator('[data-testid=preview]').waitFor()
    findings.push(...(await axeFindings(`${at} preview`, '[data-testid=preview]')))
    await s.page.keyboard.press('Escape')
    await s.page.locator('[data-testid=preview]').waitFor({ state: 'detached' })
    // The editor with its pictures.
    await s.page.locator('[data-tab=visuell]').click()
    await s.page.locator('[data-testid=open-editor]').click()
    const editor = s.page.locator('[data-testid=editor]')
    await until('pictures drawn', async () => (await editor.locator('[data-testid=page] img').count()) >= 6)
    findings.push(...(await axeFindings(`${at} editor`, '[data-testid=editor]')))
    await editor.getByRole('button', { name: 'Abbrechen' }).click()
    await editor.waitFor({ state: 'detached' })
  }
  for (const theme of ['dark']) {
    const loaded = JSON.parse((await s.call('LoadConfig')).text)
    await s.call('SaveConfig', { ...loaded, theme })
    await s.open()
    findings.push(...(await axeFindings(`main page, ${theme}`)))
  }
  await s.page.setViewportSize({ width: 1100, height: 800 })
  assert.deepEqual(findings, [])
})

test('pages chosen with Shift and Ctrl are deleted, turned and moved together; Abbrechen asks before dropping that', async () => {
  await s.open(`&file=${encodeURIComponent(dir('Stapel.pdf'))}`)
  await s.page.locator('[data-tab=visuell]').click()
  await s.page.locator('[data-testid=open-editor]').click()
  const editor = s.page.getByRole('dialog', { name: 'PDF-Zerlino Visueller Editor' })
  const tiles = editor.locator('[data-testid=page]')
  await tiles.nth(5).waitFor()
  const labels = () => tiles.evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')))
  // Page 1, Shift on page 3: pages 1 to 3; Ctrl on page 5 adds it.
  await tiles.nth(0).click({ position: { x: 20, y: 20 } })
  await tiles.nth(2).click({ position: { x: 20, y: 20 }, modifiers: ['Shift'] })
  await tiles.nth(4).click({ position: { x: 20, y: 20 }, modifiers: ['Control'] })
  assert.equal(await editor.locator('[data-testid=selected-count]').textContent(), '4 Seiten ausgewählt')
  // Delete on one of them deletes all four; a turn turns all four.
  await tiles.nth(1).hover()
  await tiles.nth(1).getByRole('button', { name: 'Seite löschen' }).click()
  await tiles.nth(1).getByRole('button', { name: 'Nach rechts drehen' }).click()
  assert.deepEqual(await labels(), [
    'Seite 1, ausgewählt, gelöscht, um 90° gedreht',
    'Seite 2, ausgewählt, gelöscht, um 90° gedreht',
    'Seite 3, ausgewählt, gelöscht, um 90° gedreht',
    'Seite 4',
    'Seite 5, ausgewählt, gelöscht, um 90° gedreht',
    'Seite 6',
  ])
  // Moved behind page 6, in their order.
  await tiles.nth(0).hover()
  await tiles.nth(0).getByRole('button', { name: 'Seite verschieben' }).click()
  await editor.locator('[data-testid=target]').last().click()
  assert.deepEqual(
    (await labels()).map((l) => l.split(',')[0]),
    ['Seite 4', 'Seite 6', 'Seite 1', 'Seite 2', 'Seite 3', 'Seite 5'],
  )
  // Three steps back: as opened.
  for (let i = 0; i < 3; i++) await s.page.keyboard.press('Control+z')
  assert.deepEqual(
    (await labels()).map((l) => l.replace(', ausgewählt', '')),
    ['Seite 1', 'Seite 2', 'Seite 3', 'Seite 4', 'Seite 5', 'Seite 6'],
  )
  // A plain click clears the choice; with an edit made, Abbrechen asks first.
  await tiles.nth(3).click({ position: { x: 20, y: 20 } })
  assert.equal(await editor.locator('[data-testid=selected-count]').count(), 0)
  await tiles.nth(3).hover()
  await tiles.nth(3).getByRole('button', { name: 'Seite löschen' }).click()
  await editor.getByRole('button', { name: 'Abbrechen' }).click()
  const ask = s.page.getByRole('dialog', { name: 'Änderungen verwerfen?' })
  await ask.waitFor()
  await ask.getByRole('button', { name: 'Verwerfen und schließen' }).click()
  await editor.waitFor({ state: 'detached' })
})
