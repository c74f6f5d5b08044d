// The settings dialog, the update notice, the legacy-import question and the
// separator sheets printed from the page, in headless Chromium against the
// real program. The printed sheets are rendered like a scan and handed to
// the program's own analysis.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import http from 'node:http'
import { userInfo } from 'node:os'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { buildDir, openBrowser, startProgram, tempFolder } from './program.mjs'

const shots = path.join(buildDir, 'e2e-screenshots')
const ADDRESS = /http:\/\/127\.0\.0\.1:\d+\/\?code=[0-9a-f]{64}/

// ---- helpers -------------------------------------------------------------------

// The log's entries; the placeholder of an empty log has no time and is left out.
const logLines = async (page) =>
  (await page.locator('[data-testid=log-view] .entry').allTextContents()).map((l) => l.trim()).filter((l) => l.startsWith('['))

async function waitForLog(page, text) {
  await page
    .locator('[data-testid=log-view] .entry', { hasText: text })
    .first()
    .waitFor({ timeout: 30000 })
    .catch(async (err) => {
      throw new Error(`log line "${text}" missing: ${err.message}\nlog: ${JSON.stringify(await logLines(page))}`)
    })
}

async function openPage(page, address) {
  await page.goto(address)
  await page.waitForFunction(() => document.documentElement.dataset.events === 'connected')
}

async function openSettings(page) {
  await page.locator('button[aria-label=Einstellungen]').click()
  await page.locator('[role=dialog][aria-label="PDF-Zerlino Einstellungen"]').waitFor()
}

const settingsDialog = (page) => page.locator('[role=dialog][aria-label="PDF-Zerlino Einstellungen"]')
const panelButton = (page, id) => page.locator(`.nav-button[data-panel=${id}]`)

async function waitForConfig(program, predicate, what) {
  for (let i = 0; i < 200; i++) {
    try {
      const config = program.config()
      if (predicate(config)) return config
    } catch {
      // not written yet
    }
    await new Promise((r) => setTimeout(r, 50))
  }
  throw new Error(`config.json never showed ${what}: ${readFileSync(path.join(program.settings, 'config.json'), 'utf8')}`)
}

// Screenshots of the page in the light and the dark palette; the palette is
// switched on the page only and put back afterwards, the settings stay.
async function shootBothThemes(page, name) {
  const wasLight = await page.evaluate(() => document.documentElement.classList.contains('theme-light'))
  for (const theme of ['light', 'dark']) {
    await page.evaluate((light) => document.documentElement.classList.toggle('theme-light', light), theme === 'light')
    // Buttons fade between the palettes.
    await page.waitForTimeout(400)
    await page.screenshot({ path: path.join(shots, `${name}-${theme}.png`) })
  }
  await page.evaluate((light) => document.documentElement.classList.toggle('theme-light', light), wasLight)
}

// The size of a baseline or progressive JPEG from its frame header.
function jpegSize(bytes) {
  for (let i = 2; i < bytes.length; ) {
    const marker = bytes[i + 1]
    const length = bytes.readUInt16BE(i + 2)
    if (marker >= 0xc0 && marker <= 0xc3) return { height: bytes.readUInt16BE(i + 5), width: bytes.readUInt16BE(i + 7) }
    i += 2 + length
  }
  throw new Error('no JPEG frame header')
}

// A PDF of A4 pages, each filled by one JPEG: what a scanner delivers.
function scanPdf(jpegs) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', null]
  const kids = []
  const parts = []
  for (const jpeg of jpegs) {
    const { width, height } = jpegSize(jpeg)
    const image = objects.length + 1
    objects.push({
      dict: `<< /Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ${jpeg.length} >>`,
      data: jpeg,
    })
    const draw = Buffer.from('q 595.28 0 0 841.89 0 0 cm /Im0 Do Q')
    objects.push({ dict: `<< /Length ${draw.length} >>`, data: draw })
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /XObject << /Im0 ${image} 0 R >> >> /Contents ${image + 1} 0 R >>`,
    )
    kids.push(`${objects.length} 0 R`)
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${kids.length} >>`
  const offsets = []
  let size = 0
  const add = (chunk) => {
    const b = Buffer.isBuffer(chunk) ? chunk : Buffer.from(chunk, 'latin1')
    parts.push(b)
    size += b.length
  }
  add('%PDF-1.4\n')
  objects.forEach((o, i) => {
    offsets.push(size)
    if (typeof o === 'string') add(`${i + 1} 0 obj\n${o}\nendobj\n`)
    else {
      add(`${i + 1} 0 obj\n${o.dict}\nstream\n`)
      add(o.data)
      add('\nendstream\nendobj\n')
    }
  })
  const xref = size
  add(`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`)
  for (const o of offsets) add(`${String(o).padStart(10, '0')} 00000 n \n`)
  add(`trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`)
  return Buffer.concat(parts)
}

// Renders a PDF at 150 dpi into JPEG pages, as a scanner would deliver them.
function renderPages(pdf, folder, name) {
  execFileSync('pdftoppm', ['-r', '150', '-jpeg', pdf, path.join(folder, name)])
  return readdirSync(folder)
    .filter((f) => f.startsWith(`${name}-`) && f.endsWith('.jpg'))
    .sort()
    .map((f) => readFileSync(path.join(folder, f)))
}

function analyse(pdf, configFolder) {
  const out = execFileSync(
    path.join(buildDir, 'zerlino'),
    ['--config-path', configFolder, 'call', 'AnalyzePDF', JSON.stringify(pdf), '"auto"', '1', '""'],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] },
  )
  return JSON.parse(out)
}

// ---- the program with a local update feed --------------------------------------

let program, profile, browser, page, address, feed, feedUrl, work
const feedRequests = []
// Older than the running program until the update test changes it, so the
// check at start shows nothing.
let feedAnswer = { version: '1.0.0', release_date: '2026-12-01', download_url: '', changelog: '- Ablagen drucken\n- Schnellere Analyse' }

before(async () => {
  mkdirSync(shots, { recursive: true })
  work = tempFolder('zerlino-e2e-settings-')
  feed = http.createServer((req, res) => {
    feedRequests.push(req.url)
    res.writeHead(200, { 'Content-Type': 'application/json' })
    res.end(JSON.stringify(feedAnswer))
  })
  await new Promise((resolve) => feed.listen(0, '127.0.0.1', resolve))
  feedUrl = `http://127.0.0.1:${feed.address().port}/downloads/latest.json`
  program = startProgram({ env: { ZERLINO_UPDATE_FEED_URL: feedUrl, WINEPREFIX: '' } })
  address = await program.waitStdout((out) => out.match(ADDRESS)?.[0], 'address')
  profile = tempFolder('zerlino-e2e-chromium-')
  browser = await openBrowser(profile.dir)
  page = browser.pages()[0] ?? (await browser.newPage())
  await openPage(page, address)
  await waitForLog(page, 'PDF-Zerlino erfolgreich gestartet. Bereit.')
})

after(async () => {
  await browser?.close()
  profile?.remove()
  await new Promise((resolve) => (feed ? feed.close(resolve) : resolve()))
  work?.remove()
  const result = await program?.stop()
  assert.equal(result?.code, 0)
})

test('settings: theme, conflict rule, smart renaming and trays are saved when the dialog closes', async () => {
  await openSettings(page)
  const dialog = settingsDialog(page)
  assert.deepEqual(await dialog.locator('.nav-button').allTextContents().then((l) => l.map((t) => t.trim())), [
    '⚙️ Allgemein', '🗂️ Ablagen', '🏷️ Trennblätter & Codes', '🖥️ Dienst', '🔄 Updates und Info', '✏️ Smartes Umbenennen (Beta)',
  ])
  assert.equal(await dialog.locator('[data-testid=config-source]').count(), 0, 'no central settings: no source choice')
  assert.deepEqual(await dialog.locator('[data-testid=conflict-mode] option').allTextContents(), [
    'Automatisch umbenennen (Standard) – z.\u00a0B. Datei_2.pdf',
    'Zeitstempel anhängen – z.\u00a0B. Datei_20240613_201500.pdf',
    'Überspringen – vorhandene Datei bleibt unverändert',
    'Überschreiben – vorhandene Datei wird ersetzt',
  ])
  await shootBothThemes(page, 'settings-general')

  await dialog.locator('[data-testid=theme]').selectOption('dark')
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(18, 22, 28)')
  await dialog.locator('[data-testid=conflict-mode]').selectOption('skip')

  await panelButton(page, 'renaming').click()
  await dialog.locator('[data-testid=smart-renaming]').check()
  await dialog.getByLabel('Experten-Modus (Regex)').check()
  await dialog.locator('[data-testid=smart-regex]').fill('Rechnung Nr\\.\\s*(\\d+)')
  await shootBothThemes(page, 'settings-renaming')

  await panelButton(page, 'trays').click()
  await dialog.locator('[data-testid=tray-routing]').check()
  await dialog.getByRole('button', { name: '+ Ablage hinzufügen' }).click()
  await dialog.getByRole('button', { name: '+ Ablage hinzufügen' }).click()
  await dialog.locator('.tray[data-tray="2"] input[aria-label=Bezeichnung]').fill('Post')
  await dialog.locator('.tray[data-tray="1"] button[aria-label="Ablage löschen"]').click()
  assert.deepEqual(await dialog.locator('.tray .badge').allTextContents(), ['Ablage 2'])
  await dialog.getByRole('button', { name: '+ Ablage hinzufügen' }).click()
  assert.deepEqual(await dialog.locator('.tray .badge').allTextContents(), ['Ablage 2', 'Ablage 3'])
  await dialog.locator('.tray[data-tray="3"] button[aria-label="Ablage löschen"]').click()
  await shootBothThemes(page, 'settings-trays')

  await browser.grantPermissions(['clipboard-read', 'clipboard-write'])
  await dialog.locator('.tray[data-tray="2"] button[aria-label="QR-Code kopieren"]').click()
  await waitForLog(page, 'Ablage 2 ("Post") Trennseiten-Inhalt kopiert! (Inkl. Text & QR-Code)')
  const clip = await page.evaluate(async () => {
    const [item] = await navigator.clipboard.read()
    const png = new Uint8Array(await (await item.getType('image/png')).arrayBuffer())
    return {
      types: [...item.types].sort(),
      text: await (await item.getType('text/plain')).text(),
      html: await (await item.getType('text/html')).text(),
      pngSignature: [...png.slice(1, 4)].map((c) => String.fromCharCode(c)).join(''),
    }
  })
  assert.deepEqual(clip.types, ['image/png', 'text/html', 'text/plain'])
  assert.equal(clip.text.split('\n')[4], 'Steuercode: $DEZEDUDUDI$ABLAGE2$')
  assert.match(clip.html, /<img src="data:image\/png;base64,/)
  assert.equal(clip.pngSignature, 'PNG')

  await panelButton(page, 'service').click()
  const register = dialog.getByRole('button', { name: 'Dienst registrieren' })
  await dialog.locator('[data-testid=service-status]').waitFor()
  // Not installed here (or no systemd at all): the registration form asks
  // for the account only, prefilled with the user running the program.
  if (await register.count()) {
    await register.click()
    assert.equal(await dialog.locator('[data-testid=service-user]').inputValue(), userInfo().username)
    assert.equal(await dialog.locator('[data-testid=service-form] input[type=password]').count(), 0)
    await shootBothThemes(page, 'settings-service')
    await dialog.getByRole('button', { name: 'Abbrechen' }).click()
    await dialog.locator('[data-testid=service-form]').waitFor({ state: 'detached' })
  } else {
    await shootBothThemes(page, 'settings-service')
  }
  await panelButton(page, 'update').click()
  assert.match(await dialog.locator('[data-testid=installed-version]').textContent(), /^v\d+\.\d+\.\d+$/)
  await shootBothThemes(page, 'settings-update')

  await dialog.getByRole('button', { name: 'Speichern & Schließen' }).click()
  await settingsDialog(page).waitFor({ state: 'hidden' })
  const saved = await waitForConfig(program, (c) => c.theme === 'dark', 'the dark theme')
  assert.equal(saved.fileConflictMode, 'skip')
  assert.equal(saved.enableSmartRenaming, true)
  assert.equal(saved.smartRenamingMode, 'expert')
  assert.equal(saved.smartRenamingRegex, 'Rechnung Nr\\.\\s*(\\d+)')
  assert.equal(saved.enableTrayRouting, true)
  assert.deepEqual(saved.trays, [{ id: 2, name: 'Post', path: '', enabled: true }])

  // Opens on the first panel again; a click beside the dialog saves and closes too.
  await openSettings(page)
  assert.equal(await panelButton(page, 'general').getAttribute('class'), 'nav-button active')
  await settingsDialog(page).getByLabel('Sound bei Start der Verarbeitung abspielen').check()
  await page.mouse.click(8, 8)
  await settingsDialog(page).waitFor({ state: 'hidden' })
  await waitForConfig(program, (c) => c.playSound === true, 'the sound switched on')
})

test('export and import through the page chooser; a cancelled chooser leaves no line', async () => {
  const chooser = page.locator('[data-testid=page-chooser]')
  const goTo = async (folder) => {
    await chooser.locator('input[aria-label=Ordner]').fill(folder)
    await chooser.locator('input[aria-label=Ordner]').press('Enter')
  }
  const exported = path.join(work.dir, 'sicherung.json')
  const linesBefore = (await logLines(page)).length
  await openSettings(page)
  const dialog = settingsDialog(page)

  await dialog.getByRole('button', { name: 'Exportieren' }).click()
  await chooser.getByRole('button', { name: 'Abbrechen' }).click()
  await chooser.waitFor({ state: 'detached' })
  await dialog.getByRole('button', { name: 'Exportieren' }).click()
  await goTo(work.dir)
  await chooser.locator('[data-testid=chooser-file-name]').fill('sicherung.json')
  await chooser.getByRole('button', { name: 'Speichern' }).click()
  await waitForLog(page, 'Konfiguration erfolgreich exportiert.')
  assert.deepEqual(JSON.parse(readFileSync(exported, 'utf8')), program.config())

  const changed = { ...JSON.parse(readFileSync(exported, 'utf8')), theme: 'light', fileConflictMode: 'overwrite' }
  writeFileSync(exported, JSON.stringify(changed, null, 2))
  await dialog.getByRole('button', { name: 'Importieren' }).click()
  await chooser.getByRole('button', { name: 'Abbrechen' }).click()
  await chooser.waitFor({ state: 'detached' })
  await dialog.getByRole('button', { name: 'Importieren' }).click()
  await goTo(work.dir)
  await chooser.getByRole('button', { name: 'sicherung.json' }).dblclick()
  await waitForLog(page, 'Konfiguration erfolgreich importiert.')

  const lines = (await logLines(page)).slice(linesBefore).map((l) => l.replace(/^\[[\d:.]+\] /, ''))
  assert.deepEqual(lines, ['Konfiguration erfolgreich exportiert.', 'Konfiguration erfolgreich importiert.'])
  assert.equal(await dialog.locator('[data-testid=theme]').inputValue(), 'light')
  assert.equal(await dialog.locator('[data-testid=conflict-mode]').inputValue(), 'overwrite')
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(255, 255, 255)')
  assert.equal(program.config().fileConflictMode, 'overwrite', 'the imported settings are the active ones')
  await dialog.getByRole('button', { name: 'Speichern & Schließen' }).click()
})

test('the update notice: from the update panel and at start, against a local feed', async () => {
  await openSettings(page)
  await panelButton(page, 'update').click()
  const dialog = settingsDialog(page)
  const version = (await dialog.locator('[data-testid=installed-version]').textContent()).slice(1)
  feedAnswer = { ...feedAnswer, version: '3.1.0' }
  const before = feedRequests.length
  await dialog.getByRole('button', { name: 'Jetzt auf Updates prüfen' }).click()
  const notice = page.locator('[role=dialog][aria-label="Update verfügbar!"]')
  await notice.waitFor()
  assert.ok(feedRequests.length > before)
  assert.deepEqual(await notice.locator('.badge').allTextContents(), [`Aktuell: ${version}`, 'Neu: 3.1.0'])
  assert.equal(await notice.locator('pre').textContent(), '- Ablagen drucken\n- Schnellere Analyse')
  await shootBothThemes(page, 'update-notice')
  // No download address: the button does nothing and the notice stays.
  await notice.getByRole('button', { name: 'Update herunterladen' }).click()
  assert.equal(await notice.isVisible(), true)
  await notice.getByRole('button', { name: 'Später' }).click()
  await notice.waitFor({ state: 'detached' })

  feedAnswer = { ...feedAnswer, version }
  await dialog.getByRole('button', { name: 'Jetzt auf Updates prüfen' }).click()
  await dialog.locator('[data-testid=update-message]', { hasText: 'Sie nutzen bereits die aktuellste Version!' }).waitFor()

  // At the next start the check runs by itself.
  await dialog.getByLabel('Beim Start der Anwendung automatisch nach Updates suchen').check()
  await dialog.getByRole('button', { name: 'Speichern & Schließen' }).click()
  await waitForConfig(program, (c) => c.checkForUpdatesOnStart === true, 'the start-up check')
  feedAnswer = { ...feedAnswer, version: 'v3.2', download_url: 'http://127.0.0.1:9/download', changelog: '' }
  await openPage(page, address)
  await notice.waitFor({ timeout: 30000 })
  assert.deepEqual(await notice.locator('.badge').nth(1).textContent(), 'Neu: v3.2')
  assert.equal(await notice.locator('pre').count(), 0, 'an empty changelog is not shown')
  await notice.getByRole('button', { name: 'Update herunterladen' }).click()
  await notice.waitFor({ state: 'detached' })
})

describe('separator sheets printed from the page', () => {
  // Stubs the print dialog, presses "Trennseite Drucken", prints what the
  // page would print into a PDF, then ends printing as the dialog would.
  async function printPreview(preview, pdfPath) {
    const windowCalls = []
    const onRequest = (r) => {
      const m = r.url().match(/\/api\/App\/(Window\w+)/)
      if (m) windowCalls.push(m[1])
    }
    page.on('request', onRequest)
    await page.evaluate(() => {
      window.printCalls = 0
      window.print = () => window.printCalls++
    })
    await preview.locator('[data-testid=sheet-qr]').waitFor()
    await preview.getByRole('button', { name: 'Trennseite Drucken' }).click()
    await page.waitForFunction(() => window.printCalls === 1)
    assert.equal(await page.locator('.print-container .print-page').count(), 2)
    await page.pdf({ path: pdfPath, preferCSSPageSize: true, printBackground: true })
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')))
    await preview.waitFor({ state: 'detached' })
    assert.equal(await page.locator('.print-container').count(), 0)
    await page.waitForFunction(() => !document.documentElement.classList.contains('print-mode'))
    for (let i = 0; i < 100 && windowCalls.length < 2; i++) await new Promise((r) => setTimeout(r, 50))
    page.off('request', onRequest)
    assert.deepEqual(windowCalls, ['WindowMaximise', 'WindowUnmaximise'])

    const info = execFileSync('pdfinfo', [pdfPath], { encoding: 'utf8' })
    assert.match(info, /^Pages:\s+2$/m)
    const [, width, height] = info.match(/^Page size:\s+([\d.]+) x ([\d.]+) pts \(A4\)$/m) ?? []
    assert.ok(Number(width) < Number(height), `A4 portrait: ${info}`)
  }

  // A page of an ordinary document, rendered like the sheets.
  let documentPage
  before(async () => {
    const other = await browser.newPage()
    await other.setContent(
      '<div style="font:28px serif;padding:60px">' +
        '<h1>Rechnung Nr. 4711</h1>' +
        '<p>Sehr geehrte Damen und Herren, anbei erhalten Sie unsere Rechnung für die gelieferten Waren.</p>'.repeat(8) +
        '</div>',
    )
    const pdf = path.join(work.dir, 'dokument.pdf')
    await other.pdf({ path: pdf, format: 'A4' })
    await other.close()
    documentPage = renderPages(pdf, work.dir, 'dokument')[0]
  })

  test('the standard sheet: two identical A4 pages that split a scan', async () => {
    await page.getByRole('button', { name: 'Trennseite drucken' }).first().click()
    const preview = page.locator('[role=dialog][aria-label="Druck-Vorschau: Standard-Trennseite"]')
    await preview.waitFor()
    await preview.locator('[data-testid=sheet-qr]').waitFor()
    await shootBothThemes(page, 'print-preview-standard')

    const printed = path.join(shots, 'standard-sheet.pdf')
    await printPreview(preview, printed)
    const sheets = renderPages(printed, work.dir, 'standard')
    assert.equal(sheets.length, 2)
    assert.ok(sheets[0].equals(sheets[1]), 'both pages carry the same sheet')
    writeFileSync(path.join(shots, 'standard-sheet-150dpi.jpg'), sheets[0])

    const scan = path.join(work.dir, 'scan-standard.pdf')
    writeFileSync(scan, scanPdf([documentPage, sheets[0], documentPage]))
    const settings = path.join(work.dir, 'analyse-standard')
    mkdirSync(settings)
    const chunks = analyse(scan, settings)
    assert.deepEqual(
      chunks.map((c) => [c.startPage, c.endPage]),
      [
        [1, 1],
        [3, 3],
      ],
    )
  })

  test('a tray sheet routes the document before it to its tray', async () => {
    await openSettings(page)
    await panelButton(page, 'trays').click()
    const dialog = settingsDialog(page)
    const row = dialog.locator('.tray[data-tray="2"]')
    assert.equal(await row.locator('input[aria-label=Bezeichnung]').inputValue(), 'Post')
    await row.locator('button[aria-label="Trennseite drucken"]').click()
    const preview = page.locator('[role=dialog][aria-label="Druck-Vorschau: Trennseite"]')
    await preview.waitFor()
    await preview.locator('[data-testid=sheet-qr]').waitFor()
    assert.match(await preview.locator('.zs-code').textContent(), /^\$DEZEDUDUDI\$ABLAGE2\$$/)
    await shootBothThemes(page, 'print-preview-tray')

    const printed = path.join(shots, 'tray-sheet.pdf')
    await printPreview(preview, printed)
    const sheets = renderPages(printed, work.dir, 'ablage')
    writeFileSync(path.join(shots, 'tray-sheet-150dpi.jpg'), sheets[0])
    assert.equal(await settingsDialog(page).isVisible(), true, 'the settings stay open behind the preview')
    await settingsDialog(page).getByRole('button', { name: 'Speichern & Schließen' }).click()

    const trayFolder = path.join(work.dir, 'Ablage Post')
    const settings = path.join(work.dir, 'analyse-ablage')
    mkdirSync(settings)
    writeFileSync(
      path.join(settings, 'config.json'),
      JSON.stringify({ enableTrayRouting: true, trays: [{ id: 2, name: 'Post', path: trayFolder, enabled: true }] }),
    )
    const scan = path.join(work.dir, 'scan-ablage.pdf')
    writeFileSync(scan, scanPdf([documentPage, sheets[0], documentPage]))
    const chunks = analyse(scan, settings)
    assert.deepEqual(
      chunks.map((c) => [c.startPage, c.endPage, c.targetFolder]),
      [
        [1, 1, trayFolder],
        [3, 3, ''],
      ],
    )
    assert.equal(chunks[0].route, 'Ablage: Post')
  })
})

test('the legacy-import question on a first start: "Nein" keeps the defaults, "Ja" takes the old values', async () => {
  const legacy = startProgram({ env: { WINEPREFIX: '' } })
  const legacyPage = await browser.newPage()
  try {
    const legacyAddress = await legacy.waitStdout((out) => out.match(ADDRESS)?.[0], 'address')
    mkdirSync(path.join(legacy.home, '.wine'))
    writeFileSync(
      path.join(legacy.home, '.wine', 'user.reg'),
      'WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n' +
        '[Software\\\\PDF-Zerlino] 1765000000\n#time=1d9a1b2c3d4e5f6\n"DefaultTargetFolder"="/srv/scans/ausgabe"\n"Sound"="true"\n',
    )
    const question = legacyPage.locator('[role=dialog][aria-label="Einstellungen importieren?"]')

    await openPage(legacyPage, legacyAddress)
    await question.waitFor()
    assert.deepEqual(await logLines(legacyPage), [], 'no welcome before the answer')
    await legacyPage.mouse.click(8, 8)
    assert.equal(await question.isVisible(), true, 'a click beside the question does not close it')
    await shootBothThemes(legacyPage, 'import-question')
    await question.getByRole('button', { name: 'Nein' }).click()
    await question.waitFor({ state: 'detached' })
    await waitForLog(legacyPage, 'PDF-Zerlino erfolgreich gestartet. Bereit.')
    const afterNo = (await logLines(legacyPage)).map((l) => l.replace(/^\[[\d:.]+\] /, ''))
    assert.deepEqual(afterNo, ['Willkommen bei PDF-Zerlino', 'PDF-Zerlino erfolgreich gestartet. Bereit.'])
    await openSettings(legacyPage)
    assert.equal(await settingsDialog(legacyPage).getByLabel('Sound bei Start der Verarbeitung abspielen').isChecked(), false)

    // Loading wrote the defaults; without them it is a first start again.
    rmSync(path.join(legacy.settings, 'config.json'))
    await openPage(legacyPage, legacyAddress)
    await question.waitFor()
    await question.getByRole('button', { name: 'Ja' }).click()
    await waitForLog(legacyPage, 'PDF-Zerlino erfolgreich gestartet. Bereit.')
    const afterYes = (await logLines(legacyPage)).map((l) => l.replace(/^\[[\d:.]+\] /, ''))
    assert.deepEqual(afterYes, [
      'Importiert: Standard-Ausgabeordner -> /srv/scans/ausgabe',
      'Importiert: Sound abspielen -> Aktiviert',
      'Willkommen bei PDF-Zerlino',
      'PDF-Zerlino erfolgreich gestartet. Bereit.',
    ])
    const saved = legacy.config()
    assert.equal(saved.defaultOutputFolder, '/srv/scans/ausgabe')
    assert.equal(saved.playSound, true)
  } finally {
    await legacyPage.close()
    await legacy.stop()
  }
})

test('a central configuration beside the program: switching the source reloads the settings from it', async () => {
  // A copy of the program in a folder of its own, with central settings beside it.
  const folder = tempFolder('zerlino-e2e-central-')
  const program = path.join(folder.dir, 'pdf-zerlino')
  copyFileSync(path.join(buildDir, 'pdf-zerlino'), program)
  execFileSync('chmod', ['+x', program])
  writeFileSync(path.join(folder.dir, 'config.json'), JSON.stringify({ theme: 'dark', lastMode: 'seiten' }))
  const central = startProgram({ program, env: { WINEPREFIX: '' } })
  const centralPage = await browser.newPage()
  try {
    await openPage(centralPage, await central.waitStdout((out) => out.match(ADDRESS)?.[0], 'address'))
    await waitForLog(centralPage, 'PDF-Zerlino erfolgreich gestartet. Bereit.')
    const background = () => centralPage.evaluate(() => getComputedStyle(document.body).backgroundColor)
    assert.equal(await background(), 'rgb(18, 22, 28)')
    await openSettings(centralPage)
    const dialog = settingsDialog(centralPage)
    const source = dialog.locator('[data-testid=config-source]')
    assert.equal(await source.getByLabel('Zentrale Konfiguration verwenden').isChecked(), true)
    await shootBothThemes(centralPage, 'settings-config-source')

    await source.getByLabel('Individuelle Konfiguration verwenden').check()
    await waitForLog(centralPage, 'Konfigurationsmodus erfolgreich gewechselt.')
    assert.equal(central.config().configMode, 'individual')
    await dialog.locator('[data-testid=theme]').selectOption('light')
    await dialog.getByRole('button', { name: 'Speichern & Schließen' }).click()
    await waitForConfig(central, (c) => c.theme === 'light', 'the light theme in the individual file')

    await centralPage.locator('[data-tab=trennseite]').click()
    await openSettings(centralPage)
    await source.getByLabel('Zentrale Konfiguration verwenden').check()
    await centralPage.locator('[data-testid=log-view] .entry', { hasText: 'Konfigurationsmodus erfolgreich gewechselt.' }).nth(1).waitFor()
    assert.equal(await background(), 'rgb(18, 22, 28)', 'the central settings are in force again')
    assert.equal(await centralPage.locator('[data-tab=seiten]').getAttribute('aria-selected'), 'true')
    assert.equal(central.config().configMode, 'central')
    assert.equal(JSON.parse(readFileSync(path.join(folder.dir, 'config.json'), 'utf8')).theme, 'dark')
  } finally {
    await centralPage.close()
    await central.stop()
    folder.remove()
  }
})

// When the settings cannot be loaded the window used to keep its own defaults
// and save them over the user's file at the next tab click or save.
describe('settings that cannot be loaded are never saved over', () => {
  const damaged = '{\n  "blankPageTolerance": 37,\n  "fileConflictMode": "skip",\n}'
  for (const [what, prepare, reason] of [
    ['a damaged config.json', (file) => writeFileSync(file, damaged), 'Fehler beim Parsen der Konfigurationsdatei'],
    ['a config.json that cannot be read', (file) => mkdirSync(file), 'Fehler beim Lesen der Konfigurationsdatei'],
  ]) {
    test(what, async () => {
      const prog = startProgram({ config: '{}', env: { WINEPREFIX: '' } })
      const file = path.join(prog.settings, 'config.json')
      rmSync(file)
      prepare(file)
      // The file's text, or the reason it cannot be read.
      const onDisk = () => readFileSafe(file)
      const before = onDisk()
      const chromiumProfile = tempFolder('zerlino-e2e-chromium-')
      const context = await openBrowser(chromiumProfile.dir)
      try {
        const p = context.pages()[0] ?? (await context.newPage())
        await openPage(p, await prog.waitStdout((out) => out.match(ADDRESS)?.[0], 'address'))
        await waitForLog(p, 'PDF-Zerlino erfolgreich gestartet. Bereit.')

        await p.locator('[data-tab=seiten]').click()
        const headerNotice = p.locator('[data-testid=notice-header]')
        await headerNotice.waitFor()
        assert.match(await headerNotice.textContent(), /Änderungen werden nicht gespeichert/)

        await openSettings(p)
        const dialog = settingsDialog(p)
        const banner = dialog.locator('[data-testid=settings-load-error]')
        assert.match(await banner.textContent(), new RegExp(`Die Einstellungen konnten nicht geladen werden \\(${reason}`))
        await dialog.locator('[data-testid=conflict-mode]').selectOption('overwrite')
        await dialog.getByRole('button', { name: 'Speichern & Schließen' }).click()
        const notice = dialog.locator('[data-testid=notice-settings]')
        await notice.waitFor()
        assert.match(await notice.textContent(), /Änderungen werden nicht gespeichert, damit die Einstellungsdatei unverändert bleibt/)
        assert.equal(await dialog.isVisible(), true, 'the dialog stays open with the reason')
        await p.waitForTimeout(300)
        assert.equal(onDisk(), before, 'the file on disk is unchanged')
        await shootBothThemes(p, `settings-not-loaded-${reason.includes('Parsen') ? 'damaged' : 'unreadable'}`)

        // Repaired outside the program and loaded again: a save changes the
        // member the user changed and keeps the others.
        rmSync(file, { recursive: true, force: true })
        writeFileSync(file, '{"blankPageTolerance": 37, "searchWords": "Mahnung"}')
        await dialog.getByRole('button', { name: 'Erneut laden' }).click()
        await banner.waitFor({ state: 'detached' })
        await dialog.locator('[data-testid=conflict-mode]').selectOption('skip')
        await dialog.getByRole('button', { name: 'Speichern & Schließen' }).click()
        const saved = await waitForConfig(prog, (c) => c.fileConflictMode === 'skip', 'the changed conflict rule')
        assert.equal(saved.blankPageTolerance, 37)
        assert.equal(saved.searchWords, 'Mahnung')
      } finally {
        await context.close()
        chromiumProfile.remove()
        await prog.stop()
      }
    })
  }
})

function readFileSafe(file) {
  try {
    return readFileSync(file, 'utf8')
  } catch (err) {
    return err.code
  }
}
