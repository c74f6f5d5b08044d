// Small pictures of the source file's pages for the preview, drawn one at a
// time when asked for. The PDF is opened once, through the bridge's file
// route, when the first picture is wanted; pdf.js is loaded only then.

import { onBeforeUnmount } from 'vue'
import { tokenHeaders } from '../api/backend.js'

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
      const { renderer, doc } = await open()
      const url = await renderer.renderPage(doc, n, THUMB_WIDTH * Math.min(2, window.devicePixelRatio || 1), canvas)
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
