// Page pictures for the visual editor, drawn by pdf.js in the page. The
// file's bytes come from the backend; parsing runs in pdf.js's worker.

import * as pdfjs from 'pdfjs-dist/build/pdf.mjs'
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url'

import { BackendError } from '../api/backend.js'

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
  return pdfjs.getDocument({ data: bytes, ...common() }).promise
}

// The bridge's address of a chosen PDF's bytes.
export const pdfAddress = (path) => `/api/pdf?path=${encodeURIComponent(path)}`

// Opens the PDF at `path` through the bridge: the file streams in from its
// start while pdf.js asks for the pieces it needs first (the cross-reference
// table at the end, the objects of the page tree and of the pages it draws),
// so the first page shows before a large scan has arrived. Asking for
// pieces alone is slower for scans: pdf.js visits every page object to
// check the page tree, and a scan's page objects lie between its images
// across the whole file. A file the bridge refuses fails with the bridge's
// German reason.
export async function openPdfFile(path, { headers = {} } = {}) {
  const probe = await fetch(pdfAddress(path), { headers: { ...headers, Range: 'bytes=0-0' } })
  if (!probe.ok) throw new BackendError((await probe.text()) || `HTTP ${probe.status}`)
  return pdfjs.getDocument({
    url: pdfAddress(path),
    httpHeaders: headers,
    rangeChunkSize: 1024 * 1024,
    ...common(),
  }).promise
}

// Renders page n (from 1) into `canvas` so that it is `width` device pixels
// wide and returns an object URL of the JPEG (quality 0.8). Pictures are
// blobs behind object URLs, far smaller in memory than data addresses.
export async function renderPage(doc, n, width, canvas) {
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
