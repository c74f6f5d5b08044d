// How fast the visual editor shows a scan, in headless Chromium against the
// real program: time until the grid is there, until the first page picture,
// until ten page pictures are visible, and until the last page's picture is
// visible after a jump to the end (and that time from the jump), from the
// click on "Visuellen Editor starten". Side by side:
//   - the editor as built (the engine cuts small pictures from the scans,
//     the pages in view first), with the time its page count was there by
//     the editor's own mark;
//   - the same editor with the engine's pictures refused, so that pdf.js
//     draws every page from the file (as the editor did before the engine
//     cut pictures: the pieces of the PDF it needs through the bridge's file
//     route, many in one request);
//   - an earlier build given as OLD_PROGRAM, if any, the same way;
//   - the base64 transport and the file route streamed whole (as the editor
//     read it before it asked for pieces) measured alone in the same page with
//     the same pdf.js and the same drawing of page 1.
//
//   node bench/editor_transport.mjs SCAN.pdf [SCAN.pdf ...]
//
// REPEAT (default 3) runs per way; the median is printed.

import { readFileSync, statSync } from 'node:fs'
import path from 'node:path'
import { buildDir, openBrowser, sourceDir, startProgram, tempFolder } from '../tests/e2e/program.mjs'

const scans = process.argv.slice(2).map((p) => path.resolve(p))
if (scans.length === 0) {
  console.error('usage: node bench/editor_transport.mjs SCAN.pdf [SCAN.pdf ...]')
  process.exit(2)
}
const repeat = Number(process.env.REPEAT ?? 3)
const oldProgram = process.env.OLD_PROGRAM ?? ''
// EDITOR_ONLY=1: only the editor as built (and OLD_PROGRAM's), not pdf.js alone.
const editorOnly = process.env.EDITOR_ONLY === '1'
const pageCount = (scan) => (readFileSync(scan, 'latin1').match(/\/Type\s*\/Page[^s]/g) ?? []).length
const ADDRESS = /http:\/\/127\.0\.0\.1:\d+\/\?code=[0-9a-f]{64}/

async function withPage(program, fn) {
  const running = startProgram(program ? { program } : {})
  const profile = tempFolder('zerlino-bench-chromium-')
  const browser = await openBrowser(profile.dir)
  try {
    const address = await running.waitStdout((out) => out.match(ADDRESS)?.[0], 'address')
    const page = browser.pages()[0] ?? (await browser.newPage())
    page.setDefaultTimeout(600000)
    return await fn(page, address)
  } finally {
    await browser.close()
    profile.remove()
    await running.stop()
  }
}

// The editor in the UI of `program`: grid, first picture, ten pictures (ms).
async function editorUi(program, scan, { pdfjsOnly = false } = {}) {
  return withPage(program, async (page, address) => {
    if (pdfjsOnly) await page.route('**/api/pdf/page?*', (route) => route.fulfill({ status: 404, body: 'abgeschaltet' }))
    await page.goto(`${address}&file=${encodeURIComponent(scan)}`)
    await page.waitForFunction(() => document.documentElement.dataset.events === 'connected')
    await page.locator('[data-tab=visuell]').click()
    // Counted before the click: reading a large file here took seconds that
    // the page's clock counted as the editor's.
    const total = pageCount(scan)
    const start = Date.now()
    await page.locator('[data-testid=open-editor]').click()
    const times = await page.evaluate(async ([start0, total]) => {
      const t0 = performance.now() - (Date.now() - start0)
      const out = {}
      const pictures = () =>
        [...document.querySelectorAll('[data-testid=page] img')].filter((i) => i.complete && i.naturalWidth > 0).length
      let opened = false
      for (;;) {
        // The editor's code is loaded on the first opening; it closes itself
        // when the file cannot be read.
        const editor = document.querySelector('[data-testid=editor]')
        if (editor) opened = true
        else if (opened) throw new Error('Der Editor hat sich geschlossen')
        const now = performance.now() - t0
        if (out.grid === undefined && document.querySelector('[data-testid=page]')) out.grid = now
        const n = pictures()
        if (out.first === undefined && n >= 1) out.first = now
        if (n >= Math.min(10, document.querySelectorAll('[data-testid=page]').length) && n > 0) {
          out.ten = now
          // The editor's own marks, where it has them: the file opened.
          const opened = performance.getEntriesByName('editor:file-opened').at(-1)
          if (opened) out.opened = opened.startTime - t0
          break
        }
        await new Promise((r) => setTimeout(r, 10))
      }
      // To the end: the jump repeats until the last page has its tile (the
      // grid puts up the tiles near the view once it has measured its rows;
      // an earlier build grew it a few rows at a time). A file just opened
      // has its pages in their order, so the last is the one numbered so.
      const body = document.querySelector('[data-testid=editor] .body')
      const jumped = performance.now() - t0
      for (;;) {
        body.scrollTop = body.scrollHeight
        const img = document.querySelector(`[data-testid=page][data-page="${total}"] img`)
        if (img?.complete && img.naturalWidth > 0) break
        await new Promise((r) => setTimeout(r, 10))
      }
      out.last = performance.now() - t0
      out.jump = out.last - jumped
      return out
    }, [start, total])
    return times
  })
}

// Both transports alone, in one page: the bytes to pdf.js, open, draw page 1
// at the grid's size (480 px wide) as a JPEG.
async function transportsAlone(scan) {
  const dist = path.join(sourceDir, 'frontend/node_modules/pdfjs-dist/legacy/build')
  const library = readFileSync(path.join(dist, 'pdf.min.mjs'), 'utf8')
  const worker = readFileSync(path.join(dist, 'pdf.worker.min.mjs'), 'utf8')
  return withPage('', async (page, address) => {
    await page.goto(address)
    return page.evaluate(
      async ([library, worker, scan]) => {
        const url = (text) => URL.createObjectURL(new Blob([text], { type: 'text/javascript' }))
        const pdfjs = await import(url(library))
        pdfjs.GlobalWorkerOptions.workerPort = new Worker(url(worker), { type: 'module' })
        const canvas = document.createElement('canvas')
        async function firstPage(doc) {
          const pg = await doc.getPage(1)
          const vp = pg.getViewport({ scale: 480 / pg.getViewport({ scale: 1 }).width })
          canvas.width = vp.width
          canvas.height = vp.height
          await pg.render({ canvas, canvasContext: canvas.getContext('2d'), viewport: vp }).promise
          await new Promise((r) => canvas.toBlob(r, 'image/jpeg', 0.8))
        }
        const result = {}
        // Whole file as base64 JSON.
        let t = performance.now()
        const r = await fetch('/api/App/ReadLocalPdfBase64', {
          method: 'POST',
          body: JSON.stringify([scan]),
        })
        const bytes = Uint8Array.fromBase64(await r.json())
        let doc = await pdfjs.getDocument({ data: bytes, isEvalSupported: false }).promise
        result.oldOpen = performance.now() - t
        await firstPage(doc)
        result.oldFirst = performance.now() - t
        await doc.destroy()
        // Through the file route: streamed, the pieces pdf.js needs asked for first.
        t = performance.now()
        doc = await pdfjs.getDocument({
          url: `/api/pdf?path=${encodeURIComponent(scan)}`,
          rangeChunkSize: 1024 * 1024,
          isEvalSupported: false,
        }).promise
        result.newOpen = performance.now() - t
        await firstPage(doc)
        result.newFirst = performance.now() - t
        await doc.destroy()
        return result
      },
      [library, worker, scan],
    )
  })
}

const median = (values) => {
  const s = [...values].sort((a, b) => a - b)
  return s[Math.floor((s.length - 1) / 2)]
}
const secs = (ms) => `${(ms / 1000).toFixed(2)} s`

const medians = (runs) => Object.fromEntries(Object.keys(runs[0]).map((k) => [k, median(runs.map((r) => r[k]))]))

async function measure(fn) {
  const runs = []
  for (let i = 0; i < repeat; i++) runs.push(await fn())
  return medians(runs)
}

// Two ways in turn, so that load changes on the machine hit both alike.
async function measureInTurn(a, b) {
  const runsA = []
  const runsB = []
  for (let i = 0; i < repeat; i++) {
    runsA.push(await a())
    runsB.push(await b())
  }
  return [medians(runsA), medians(runsB)]
}

for (const scan of scans) {
  const mb = (statSync(scan).size / 1e6).toFixed(1)
  const pages = pageCount(scan)
  console.log(`  ${path.basename(scan)}: ${pages} Seiten, ${mb} MB`)
  const line = (r) =>
    `Raster ${secs(r.grid)}, erste Seite ${secs(r.first)}, zehn Seiten ${secs(r.ten)}, letzte Seite ${secs(r.last)} (${secs(r.jump)} nach dem Sprung ans Ende)` +
    (r.opened === undefined ? '' : `, Datei offen nach ${secs(r.opened)}`)
  let now, before
  if (oldProgram) [now, before] = await measureInTurn(() => editorUi('', scan), () => editorUi(oldProgram, scan))
  else now = await measure(() => editorUi('', scan))
  console.log(`    Editor (Bilder vom Programm): ${line(now)}`)
  if (before) {
    console.log(`    Editor (OLD_PROGRAM):         ${line(before)}`)
    console.log(
      `    Verhältnis neu/alt: Raster ${(now.grid / before.grid).toFixed(2)}, erste Seite ${(now.first / before.first).toFixed(2)}, zehn Seiten ${(now.ten / before.ten).toFixed(2)}, Sprung ans Ende ${(now.jump / before.jump).toFixed(2)}`,
    )
  }
  if (editorOnly) continue
  const drawn = await measure(() => editorUi('', scan, { pdfjsOnly: true }))
  console.log(`    Editor (pdf.js zeichnet):     ${line(drawn)}`)
  console.log(
    `    Verhältnis Programm/pdf.js: erste Seite ${(now.first / drawn.first).toFixed(2)}, zehn Seiten ${(now.ten / drawn.ten).toFixed(2)}, letzte Seite ${(now.last / drawn.last).toFixed(2)}`,
  )
  const alone = await measure(() => transportsAlone(scan))
  console.log(
    `    nur Übertragung + Seite 1: base64 offen ${secs(alone.oldOpen)}, Seite 1 ${secs(alone.oldFirst)}; Dateiroute offen ${secs(alone.newOpen)}, Seite 1 ${secs(alone.newFirst)}`,
  )
}
console.log(`  (Programm: ${buildDir}${oldProgram ? `, alt: ${oldProgram}` : ''})`)
