// The real window under Xvfb: pdf-zerlino opens a 1100 x 800 window titled
// PDF-Zerlino that shows the UI. Run directly (not under node --test): it
// exits with 77, which CTest reports as skipped, when Xvfb is missing.

import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { existsSync, mkdirSync } from 'node:fs'
import path from 'node:path'
import { pathToFileURL } from 'node:url'
import { buildDir, startProgram, tempFolder } from './program.mjs'
import { grabScreen, writePng } from './xwd.mjs'

const tools = ['/usr/bin/Xvfb', '/usr/bin/xwininfo', '/usr/bin/xwd', '/usr/bin/xprop']
const missing = tools.filter((t) => !existsSync(t))
if (missing.length) {
  console.log(`SKIPPED: ${missing.join(', ')} fehlt; das Fenster wird nicht geprüft`)
  process.exit(77)
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

async function until(what, fn, ms = 240000) {
  const end = Date.now() + ms
  for (;;) {
    const value = await fn()
    if (value) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await sleep(250)
  }
}

function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  })
  const display = new Promise((resolve, reject) => {
    let text = ''
    xvfb.stdio[3].on('data', (d) => {
      text += d
      if (text.includes('\n')) resolve(`:${text.trim()}`)
    })
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)))
  })
  return { xvfb, display }
}

// The window's top-level X window: id and place on the screen.
// Null while it is not there yet, and when a window went away while xwininfo
// walked the tree (GTK opens and closes helper windows at start; xwininfo then
// fails the whole listing): the caller polls again.
function findWindow(display) {
  let tree
  try {
    tree = execFileSync('xwininfo', ['-root', '-tree', '-display', display], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] })
  } catch {
    return null
  }
  const line = tree.split('\n').find((l) => l.includes('"PDF-Zerlino"'))
  const m = line?.match(/(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)/)
  return m && { id: line.trim().split(/\s+/)[0], width: +m[1], height: +m[2], x: +m[5], y: +m[6] }
}

// A folder dragged from a file manager (a GTK drag source) onto the window
// showing the tab "Automatisierung": the drop anywhere on the page makes it the
// tab's source folder, which is saved at once. The folder's name needs
// percent-decoding on its way from the drag's URI to the page.
async function dropOntoWindow(display) {
  const dragSource = path.join(buildDir, 'tests/e2e/zerlino_e2e_drag_source')
  if (!existsSync(dragSource)) {
    console.log('SKIPPED: drop onto the window (zerlino_e2e_drag_source not built: libxtst-dev missing)')
    return
  }
  const files = tempFolder('zerlino-e2e-window-drop-')
  const folder = path.join(files.dir, 'Eingang Büro #2')
  mkdirSync(folder)
  program = startProgram({ env: { DISPLAY: display, NO_AT_BRIDGE: '1' }, config: { lastMode: 'watcher' } })
  try {
    const geometry = await until('the window', () => findWindow(display))
    // The page has drawn itself once the web view's own background is gone.
    await until('the UI in the window', () => {
      const [r, g, b] = grabScreen(display).pixel(geometry.x + 550, geometry.y + 400)
      return !(r === 27 && g === 38 && b === 54)
    })
    await sleep(1500)
    const target = [geometry.x + 550, geometry.y + 300]
    execFileSync(dragSource, [pathToFileURL(folder).href, ...target.map(String)], {
      env: { ...process.env, DISPLAY: display },
      stdio: 'inherit',
    })
    await until('the dropped folder saved as the source folder', () => {
      try {
        return program.config().serviceWatchFolder === folder
      } catch {
        return false
      }
    }, 20000)
  } finally {
    await program.stop()
    program = null
    files.remove()
  }
}

// Pixels of the screen in a rectangle whose colour passes `test`, as a share of the rectangle.
function share(screen, { x, y, width, height }, test) {
  let hits = 0
  for (let row = y; row < y + height; row++)
    for (let col = x; col < x + width; col++) if (test(screen.pixel(col, row), col, row)) hits++
  return hits / (width * height)
}

// The share of a rectangle whose pixels differ clearly between two screens.
function changed(a, b, rect) {
  return share(a, rect, (p, col, row) => b.pixel(col, row).some((v, i) => Math.abs(v - p[i]) > 60))
}

// Grey print on paper, as the page pictures show it; the page around them is
// white, light grey and a green accent.
const printed = ([r, g, b]) => r < 200 && Math.abs(r - g) < 12 && Math.abs(g - b) < 12

// A scan dropped onto the window from a file manager becomes the source file
// of the tab "Seiten"; "Verarbeitung Starten" splits it into the output
// folder, and the tab "Visuell" opens it in the editor, whose grid shows each
// page's picture. Places on the page are those of its 1100 x 800 layout.
async function dropSplitAndEdit(display) {
  const dragSource = path.join(buildDir, 'tests/e2e/zerlino_e2e_drag_source')
  const click = path.join(buildDir, 'tests/e2e/zerlino_e2e_click')
  if (!existsSync(dragSource) || !existsSync(click)) {
    console.log('SKIPPED: drop, split and editor in the window (XTest helpers not built: libxtst-dev missing)')
    return
  }
  const files = tempFolder('zerlino-e2e-window-split-')
  const scan = path.join(files.dir, 'Scan März #3.pdf')
  const out = path.join(files.dir, 'Ablage')
  mkdirSync(out)
  const pdfTool = path.join(buildDir, 'tests/e2e/zerlino_e2e_pdfs')
  execFileSync(pdfTool, ['scan', scan, '4'])
  program = startProgram({
    env: { DISPLAY: display, NO_AT_BRIDGE: '1' },
    config: { lastMode: 'seiten', splitPagesCount: 2, skipPreview: true, defaultOutputFolder: out },
  })
  const xEnv = { env: { ...process.env, DISPLAY: display } }
  let geometry
  const at = (x, y) => execFileSync(click, [String(geometry.x + x), String(geometry.y + y)], xEnv)
  const inWindow = ({ x, y, width, height }) => ({ x: geometry.x + x, y: geometry.y + y, width, height })
  try {
    geometry = await until('the window', () => findWindow(display))
    await until('the UI in the window', () => {
      const [r, g, b] = grabScreen(display).pixel(geometry.x + 550, geometry.y + 520)
      return r === 255 && g === 255 && b === 255
    })

    // The drop: the source file's field shows the path in place of its
    // placeholder. A drop before the page heard of the window's drag is
    // refused with a message and tried again.
    const field = inWindow({ x: 240, y: 645, width: 680, height: 24 })
    const before = grabScreen(display)
    let dropped = false
    for (let attempt = 1; attempt <= 3 && !dropped; attempt++) {
      execFileSync(dragSource, [pathToFileURL(scan).href, String(geometry.x + 550), String(geometry.y + 400)], {
        ...xEnv,
        stdio: 'inherit',
      })
      dropped = await until('the dropped file in the source field', () => changed(grabScreen(display), before, field) > 0.03, 10000)
        .then(() => true)
        .catch(() => false)
    }
    assert.ok(dropped, 'the dropped scan became the source file')

    // The split: two documents of two pages each, named after the scan.
    at(114, 772)
    const written = ['Scan März #3_part1.pdf', 'Scan März #3_part2.pdf'].map((n) => path.join(out, n))
    await until('the split documents on disk', () => written.every((f) => existsSync(f)), 60000)
    for (const file of written) assert.equal(JSON.parse(execFileSync(pdfTool, ['inspect', file], { encoding: 'utf8' })).pages.length, 2)

    // The editor: the tab "Visuell" (saved as the last mode once shown), then
    // its start button. Each of the four tiles shows its page's print.
    at(550, 158)
    await until('the tab Visuell', () => {
      try {
        return program.config().lastMode === 'visuell'
      } catch {
        return false
      }
    }, 20000)
    at(114, 772)
    // At 1100 px the editor lays the four pages out in four columns of its width.
    const tiles = [167, 422, 677, 932].map((x) => inWindow({ x: x - 60, y: 155, width: 120, height: 160 }))
    const screen = await until('the page grid drawn', () => {
      const s = grabScreen(display)
      // A page's print covers about 40 % of its tile; the page beneath the
      // editor brings at most a tenth.
      return tiles.every((t) => share(s, t, printed) > 0.25) && s
    }, 60000)
    writePng(path.join(buildDir, 'e2e-screenshots', 'window-editor.png'), screen, inWindow({ x: 0, y: 0, width: 1100, height: 800 }))
  } finally {
    await program.stop()
    program = null
    files.remove()
  }
}

// "Trennseite Drucken" on a machine without a printer: the preview says so
// (a pale red notice at its top) instead of showing nothing.
async function printWithoutPrinter(display) {
  const click = path.join(buildDir, 'tests/e2e/zerlino_e2e_click')
  if (!existsSync(click)) {
    console.log('SKIPPED: printing without a printer (zerlino_e2e_click not built: libxtst-dev missing)')
    return
  }
  if (existsSync('/run/cups/cups.sock')) {
    console.log('SKIPPED: printing without a printer (a print server runs on this machine)')
    return
  }
  program = startProgram({ env: { DISPLAY: display, NO_AT_BRIDGE: '1' } })
  try {
    const geometry = await until('the window', () => findWindow(display))
    await until('the UI in the window', () => {
      const [r, g, b] = grabScreen(display).pixel(geometry.x + 550, geometry.y + 520)
      return r === 255 && g === 255 && b === 255
    })
    await sleep(1000)
    const at = (x, y) => execFileSync(click, [String(geometry.x + x), String(geometry.y + y)], { env: { ...process.env, DISPLAY: display } })
    // The page at 1100 x 800: "Trennseite drucken" in the header, then the
    // preview's "Trennseite Drucken" in its footer.
    at(983, 88)
    await sleep(1500)
    at(868, 731)
    // The notice's tint: red over white, where the preview shows white or
    // the orange of its print hints without it.
    const reddish = ([r, g, b]) => r >= 240 && r - g >= 12 && Math.abs(g - b) <= 4
    await until('the notice that no printer is set up', () => reddish(grabScreen(display).pixel(geometry.x + 700, geometry.y + 118)), 20000)
    writePng(path.join(buildDir, 'e2e-screenshots', 'window-no-printer.png'), grabScreen(display), {
      x: Math.max(0, geometry.x),
      y: Math.max(0, geometry.y),
      width: geometry.width,
      height: geometry.height,
    })
  } finally {
    await program.stop()
    program = null
  }
}

const { xvfb, display: displayReady } = startXvfb()
let program
let failed = false
try {
  const display = await displayReady
  console.log(`Xvfb on ${display}`)
  program = startProgram({ env: { DISPLAY: display, NO_AT_BRIDGE: '1' } })

  // The top-level window and its geometry, from the X server's window tree.
  const geometry = await until('the window', () => findWindow(display))
  assert.equal(geometry.width, 1100)
  assert.equal(geometry.height, 800)

  // The page is drawn once the light theme's white covers the window, where
  // the web view's own background is (27, 38, 54).
  const screen = await until('the UI in the window', () => {
    const s = grabScreen(display)
    // A point in the empty part of the tab area, clear of panel borders.
    const [r, g, b] = s.pixel(geometry.x + 550, geometry.y + 520)
    return r === 255 && g === 255 && b === 255 ? s : null
  })
  await sleep(1000) // fonts and icons settle
  const shots = path.join(buildDir, 'e2e-screenshots')
  mkdirSync(shots, { recursive: true })
  writePng(path.join(shots, 'window.png'), grabScreen(display), {
    x: Math.max(0, geometry.x),
    y: Math.max(0, geometry.y),
    width: Math.min(geometry.width, screen.width - Math.max(0, geometry.x)),
    height: Math.min(geometry.height, screen.height - Math.max(0, geometry.y)),
  })

  // The window carries the 256 x 256 icon, and nothing but real messages
  // reaches the output streams.
  // The first two numbers of _NET_WM_ICON are the width and the height.
  const icon = execFileSync('xprop', ['-display', display, '-id', geometry.id, '-f', '_NET_WM_ICON', '32c', ' $0 x $1', '_NET_WM_ICON'], {
    encoding: 'utf8',
  })
  assert.match(icon, /^_NET_WM_ICON\(CARDINAL\) 256 x 256$/m)
  assert.doesNotMatch(program.stdout.text + program.stderr.text, /Icon size/)
  assert.doesNotMatch(program.stdout.text, /(code|token)=/, 'a window, not the browser fallback')
  await program.stop()
  program = null

  await dropOntoWindow(display)
  await dropSplitAndEdit(display)
  await printWithoutPrinter(display)
  console.log('window test: 4 passed, 0 failed')
} catch (err) {
  failed = true
  console.error(err)
  if (program) console.error(`pdf-zerlino stderr:\n${program.stderr.text}\nstdout:\n${program.stdout.text}`)
} finally {
  await program?.stop()
  xvfb.kill('SIGTERM')
}
process.exit(failed ? 1 : 0)
