// Small pictures of the source file's pages for the preview, one at a time
// when asked for: cut by the engine from the scan, or, for a page it cannot
// give, drawn by pdf.js. The PDF is opened with pdf.js once, through the
// bridge's file route, when the first such page is wanted; pdf.js is loaded
// only then.

import { onBeforeUnmount } from 'vue'
import { BackendError, tokenHeaders } from '../api/backend.js'
import { pictureAddress } from '../editor/pictureAddress.js'

export const THUMB_WIDTH = 150

export function usePreviewPictures(path) {
  let opening = null
  let disposed = false
  let queue = Promise.resolve()
  const urls = []
  const canvas = typeof document === 'undefined' ? null : document.createElement('canvas')

  function open() {
    opening ??= import('../editor/renderer.js').then(async (renderer) => {
      const doc = await renderer.openPdfFile(path, { headers: tokenHeaders })
      if (disposed) {
        doc.destroy()
        throw new Error('Vorschau geschlossen')
      }
      return { renderer, doc }
    })
    return opening
  }

  // The object URL of page n's picture; one page is drawn at a time.
  function picture(n) {
    const job = queue.then(async () => {
      if (disposed) throw new Error('Vorschau geschlossen')
      const width = Math.round(THUMB_WIDTH * Math.min(2, window.devicePixelRatio || 1))
      let url
      try {
        const r = await fetch(pictureAddress(path, n, width), { headers: tokenHeaders })
        if (!r.ok) throw new BackendError((await r.text()) || `HTTP ${r.status}`)
        url = URL.createObjectURL(await r.blob())
      } catch {
        const { renderer, doc } = await open()
        url = await renderer.renderPage(doc, n, width, canvas)
      }
      urls.push(url)
      return url
    })
    queue = job.catch(() => {})
    return job
  }

  onBeforeUnmount(() => {
    disposed = true
    opening?.then(({ doc }) => doc.destroy()).catch(() => {})
    for (const url of urls) URL.revokeObjectURL(url)
  })

  return { picture }
}
