// Page pictures for the visual editor, drawn by pdf.js in the page. The
// file's bytes come from the backend; parsing runs in pdf.js's worker.

import * as pdfjs from 'pdfjs-dist/build/pdf.mjs'
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url'

import { BackendError } from '../api/backend.js'
import { createPieceFetcher } from './pieces.js'

pdfjs.GlobalWorkerOptions.workerSrc = workerUrl

const dataUrl = (folder) => new URL(`pdfjs/${folder}/`, document.baseURI).href

export function base64ToBytes(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text)
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}

const common = () => ({
  standardFontDataUrl: dataUrl('standard_fonts'),
  cMapUrl: dataUrl('cmaps'),
  cMapPacked: true,
  iccUrl: dataUrl('iccs'),
  wasmUrl: dataUrl('wasm'),
  isEvalSupported: false,
})

// Opens a PDF given as bytes; the document stays open until destroy().
export async function openPdf(bytes) {
  return pdfjs.getDocument({ data: bytes, worker: startRenderer(), ...common() }).promise
}

// The bridge's address of a chosen PDF's bytes.
export const pdfAddress = (path) => `/api/pdf?path=${encodeURIComponent(path)}`

// pdf.js reads a file in pieces of this size; small, because to open a scan
// it reads every page object, and each lies next to a page picture that is
// not needed yet.
const PIECE = 32 * 1024
// What the first request reads: the file's header and, in most files, the
// catalogue and the page tree.
const START = 64 * 1024

let sharedWorker = null
// The open documents read through the pieces request, and their reader.
const bridgeFiles = new WeakMap()

// Starts pdf.js's worker ahead of the first file (it loads and compiles a
// large script); every file opened later shares it.
export function startRenderer() {
  sharedWorker ??= new pdfjs.PDFWorker()
  return sharedWorker
}

// The pieces pdf.js asks for come from the bridge, many in one request.
class BridgeFile extends pdfjs.PDFDataRangeTransport {
  constructor(path, headers, size, start) {
    super(size, start)
    this.failure = null
    /** @type {(err: unknown) => void} */
    this.onFailure = () => {}
    this.fetcher = createPieceFetcher({
      fetchPieces: async (pieces) => {
        const r = await fetch(`/api/pdf/pieces?path=${encodeURIComponent(path)}&size=${size}`, {
          method: 'POST',
          headers: { ...headers, 'Content-Type': 'application/json' },
          body: JSON.stringify(pieces),
        })
        if (!r.ok) throw new BackendError((await r.text()) || `HTTP ${r.status}`)
        return new Uint8Array(await r.arrayBuffer())
      },
      deliver: (begin, bytes) => /** @type {any} */ (this).onDataRange(begin, bytes),
      fail: (err) => {
        this.failure = err
        this.onFailure(err)
      },
    })
  }

  requestDataRange(begin, end) {
    this.fetcher.want(begin, end)
  }

  abort() {
    this.fetcher.stop()
  }
}

// Opens the PDF at `path` through the bridge. pdf.js checks the whole page
// tree before it gives the page count, and a scan's page objects lie between
// its pictures across the whole file: it gets those objects in one request
// instead of the whole file, and later each page's own pieces when the page
// is drawn. A file the bridge refuses fails with the bridge's German reason;
// a file that cannot be read any more later fails the pages not yet drawn.
export async function openPdfFile(path, { headers = {} } = {}) {
  const worker = startRenderer()
  const first = await fetch(pdfAddress(path), { headers: { ...headers, Range: `bytes=0-${START - 1}` } })
  if (!first.ok) throw new BackendError((await first.text()) || `HTTP ${first.status}`)
  const start = new Uint8Array(await first.arrayBuffer())
  const size = first.status === 206 ? Number(/\/(\d+)$/.exec(first.headers.get('Content-Range') ?? '')?.[1]) : start.length
  if (!Number.isSafeInteger(size)) throw new BackendError('Die Größe der Datei ist unbekannt')
  const options = { worker, isImageDecoderSupported: typeof ImageDecoder !== 'undefined', ...common() }
  if (!(size > start.length)) return pdfjs.getDocument({ data: start, ...options }).promise

  const file = new BridgeFile(path, headers, size, start)
  const task = pdfjs.getDocument({
    range: file,
    rangeChunkSize: PIECE,
    disableAutoFetch: true,
    disableStream: true,
    ...options,
  })
  // pdf.js waits for pieces that never come: closing the document ends the
  // waiting and fails what is still to be drawn.
  file.onFailure = () => task.destroy().catch(() => {})
  let doc
  try {
    doc = await task.promise
  } catch (err) {
    throw file.failure ?? err
  }
  bridgeFiles.set(doc, file)
  return doc
}

// Renders page n (from 1) into `canvas` so that it is `width` device pixels
// wide and returns an object URL of the JPEG (quality 0.8). Pictures are
// blobs behind object URLs, far smaller in memory than data addresses.
export async function renderPage(doc, n, width, canvas) {
  try {
    return await drawPage(doc, n, width, canvas)
  } catch (err) {
    // A file that could not be read any more says why, not that the drawing stopped.
    throw bridgeFiles.get(doc)?.failure ?? err
  }
}

async function drawPage(doc, n, width, canvas) {
  const page = await doc.getPage(n)
  try {
    const unscaled = page.getViewport({ scale: 1 })
    const viewport = page.getViewport({ scale: width / unscaled.width })
    canvas.width = Math.ceil(viewport.width)
    canvas.height = Math.ceil(viewport.height)
    const context = canvas.getContext('2d', { alpha: false })
    context.fillStyle = '#ffffff'
    context.fillRect(0, 0, canvas.width, canvas.height)
    await page.render({ canvas, canvasContext: context, viewport }).promise
    const blob = await new Promise((resolve, reject) =>
      canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('Bild konnte nicht erzeugt werden'))), 'image/jpeg', 0.8),
    )
    return URL.createObjectURL(blob)
  } finally {
    // Drops the page's decoded images; a 300 dpi scan page holds tens of MB.
    page.cleanup()
  }
}
