// The visual editor on a long scan, in headless Chromium against the real
// program, side by side with drawing every page up front (each page at scale
// 1.5 as a JPEG data address with one reused canvas, the grid shown only when
// all are done).
//
//   node bench/editor_long_scan.mjs SCAN.pdf
//
// Prints, for each way: time until the first page picture is visible, time
// until the last page's picture is visible after scrolling to the end, and
// the peak resident memory of all browser processes together.

import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { buildDir, openBrowser, sourceDir, startProgram, tempFolder } from '../tests/e2e/program.mjs'

const scan = path.resolve(process.argv[2] ?? '')
if (!process.argv[2]) {
  console.error('usage: node bench/editor_long_scan.mjs SCAN.pdf')
  process.exit(2)
}

const scanPages = (readFileSync(scan, 'latin1').match(/\/Type\s*\/Page[^s]/g) ?? []).length

// Resident memory (MB) of the browser started with `profileDir` and every
// process below it.
function browserRss(profileDir) {
  const procs = []
  for (const pid of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8')
      const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0)
      procs.push({ pid: Number(pid), ppid, cmd, rss })
    } catch {
      // the process ended meanwhile
    }
  }
  const ours = new Set(procs.filter((p) => p.cmd.includes(profileDir)).map((p) => p.pid))
  for (let grew = true; grew; ) {
    grew = false
    for (const p of procs)
      if (!ours.has(p.pid) && ours.has(p.ppid)) {
        ours.add(p.pid)
        grew = true
      }
  }
  return procs.filter((p) => ours.has(p.pid)).reduce((sum, p) => sum + p.rss, 0) / 1024
}

function sampler(profileDir) {
  let peak = 0
  const timer = setInterval(() => (peak = Math.max(peak, browserRss(profileDir))), 50)
  return {
    stop() {
      clearInterval(timer)
      return Math.max(peak, browserRss(profileDir))
    },
  }
}

async function withBrowser(fn) {
  const program = startProgram()
  const profile = tempFolder('zerlino-bench-chromium-')
  const browser = await openBrowser(profile.dir)
  try {
    const address = await program.waitStdout((out) => out.match(/http:\/\/127\.0\.0\.1:\d+\/\?code=[0-9a-f]{64}/)?.[0], 'address')
    const page = browser.pages()[0] ?? (await browser.newPage())
    page.setDefaultTimeout(600000)
    await page.goto(address)
    await page.waitForFunction(() => document.documentElement.dataset.events === 'connected')
    return await fn(page, profile.dir)
  } finally {
    await browser.close()
    profile.remove()
    await program.stop()
  }
}

// The editor as built: pages are drawn when they come into view.
async function lazyEditor(page, profileDir) {
  await page.locator('[data-tab=visuell]').click()
  await page.locator('[data-testid=path-file] .path-display').click()
  const chooser = page.locator('[data-testid=page-chooser]')
  await chooser.locator('input[aria-label=Ordner]').fill(path.dirname(scan))
  await chooser.locator('input[aria-label=Ordner]').press('Enter')
  await chooser.getByRole('button', { name: path.basename(scan) }).dblclick()
  await chooser.waitFor({ state: 'detached' })

  const memory = sampler(profileDir)
  const start = Date.now()
  await page.locator('[data-testid=open-editor]').click()
  // The first picture, or the editor closed by a loading failure.
  await page.waitForFunction(
    () =>
      !document.querySelector('[data-testid=editor]') ||
      [...document.querySelectorAll('[data-testid=page] img')].some((i) => i.complete && i.naturalWidth > 0),
    null,
    { polling: 20 },
  )
  if (!(await page.locator('[data-testid=editor]').count())) {
    const log = await page.locator('[data-testid=log-view] .entry').allTextContents()
    throw new Error(`Der Editor hat sich geschlossen: ${log.at(-1)}`)
  }
  const first = Date.now() - start
  // Scroll to the end as a user would, a screen at a time. The editor puts
  // up only the tiles near the view: the end is the end once the last page
  // has its tile (the file just opened, its pages are in their order).
  const pages = scanPages
  for (;;) {
    const atEnd = await page.evaluate((pages) => {
      const body = document.querySelector('[data-testid=editor] .body')
      body.scrollBy(0, body.clientHeight)
      const last = document.querySelector(`[data-testid=page][data-page="${pages}"]`)
      return last !== null && body.scrollTop + body.clientHeight >= body.scrollHeight - 2
    }, pages)
    if (atEnd) break
    await page.waitForTimeout(150)
  }
  await page.waitForFunction((pages) => {
    const img = document.querySelector(`[data-testid=page][data-page="${pages}"] img`)
    return img?.complete && img.naturalWidth > 0
  }, pages, { polling: 20 })
  const last = Date.now() - start
  return { pages, first, last, peak: memory.stop() }
}

// Every page drawn before anything is shown.
async function eagerDrawing(page, profileDir) {
  const dist = path.join(sourceDir, 'frontend/node_modules/pdfjs-dist/legacy/build')
  const library = readFileSync(path.join(dist, 'pdf.min.mjs'), 'utf8')
  const worker = readFileSync(path.join(dist, 'pdf.worker.min.mjs'), 'utf8')
  const memory = sampler(profileDir)
  const start = Date.now()
  const pages = await page.evaluate(
    async ([library, worker, scan]) => {
      const url = (text) => URL.createObjectURL(new Blob([text], { type: 'text/javascript' }))
      const pdfjs = await import(url(library))
      pdfjs.GlobalWorkerOptions.workerPort = new Worker(url(worker), { type: 'module' })
      const r = await fetch('/api/App/ReadLocalPdfBase64', {
        method: 'POST',
        body: JSON.stringify([scan]),
      })
      const bytes = Uint8Array.fromBase64(await r.json())
      const doc = await pdfjs.getDocument({ data: bytes, isEvalSupported: false }).promise
      const canvas = document.createElement('canvas')
      const pictures = []
      for (let p = 1; p <= doc.numPages; p++) {
        const pg = await doc.getPage(p)
        const viewport = pg.getViewport({ scale: 1.5 })
        canvas.width = viewport.width
        canvas.height = viewport.height
        const ctx = canvas.getContext('2d')
        ctx.clearRect(0, 0, canvas.width, canvas.height)
        await pg.render({ canvas, canvasContext: ctx, viewport }).promise
        pictures.push(canvas.toDataURL('image/jpeg', 0.8))
      }
      // The grid: every picture at once.
      const grid = document.createElement('div')
      grid.style.cssText = 'position:fixed;inset:0;overflow:auto;display:grid;grid-template-columns:repeat(5,1fr);z-index:999;background:#fff'
      for (const src of pictures) {
        const img = document.createElement('img')
        img.src = src
        img.style.width = '100%'
        grid.append(img)
      }
      document.body.append(grid)
      await grid.firstChild.decode()
      globalThis.benchPictures = pictures
      return doc.numPages
    },
    [library, worker, scan],
  )
  const first = Date.now() - start
  await page.evaluate(async () => {
    const grid = document.body.lastChild
    grid.scrollTop = grid.scrollHeight
    await grid.lastChild.decode()
  })
  const last = Date.now() - start
  return { pages, first, last, peak: memory.stop() }
}

const fmt = (r) => `${r.pages} Seiten, erste Seite ${(r.first / 1000).toFixed(1)} s, letzte Seite ${(r.last / 1000).toFixed(1)} s, Spitze ${r.peak.toFixed(0)} MB`
const lazy = await withBrowser(lazyEditor)
console.log(`  Editor (beim Sichtbarwerden): ${fmt(lazy)}`)
const eager = await withBrowser(eagerDrawing)
console.log(`  alles vorab (Skala 1.5):      ${fmt(eager)}`)
console.log(
  `  Verhältnis Editor/vorab: erste Seite ${(lazy.first / eager.first).toFixed(3)}, letzte Seite ${(lazy.last / eager.last).toFixed(2)}, Speicher ${(lazy.peak / eager.peak).toFixed(2)}`,
)
console.log(`  (Programm: ${buildDir})`)
