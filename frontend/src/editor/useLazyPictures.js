// Page pictures fetched when their page comes into view, first the pages on
// screen, a few at a time, as wide as the tiles are shown (again when the
// grid is made larger); and the sharp picture of the enlarged view. The
// engine cuts a small picture from the scan; pdf.js draws only the pages it
// cannot give (and the enlarged view).

import { ref } from 'vue'
import { BackendError, errorText, tokenHeaders } from '../api/backend.js'
import { renderPage } from './renderer.js'
import { pictureAddress } from './pictureAddress.js'
import { createRenderQueue } from './thumbnails.js'

// A page's picture from the engine as an object URL.
async function enginePicture(path, page, width) {
  const r = await fetch(pictureAddress(path, page, width), { headers: tokenHeaders })
  if (!r.ok) throw new BackendError((await r.text()) || `HTTP ${r.status}`)
  return URL.createObjectURL(await r.blob())
}

export function useLazyPictures({ docs, root, log, fetchPicture = enginePicture }) {
  const zoomed = ref(null) // { url, rotation, page }
  const firstDone = ref(false) // the first picture was drawn (or failed)
  const queue = createRenderQueue()
  const urls = new Set() // object URLs of pictures, freed on disposal
  const observed = new Map() // element -> page entry
  let observer = null
  let tileWidth = 0
  let disposed = false
  let zoomCanvas = null

  function keep(url) {
    urls.add(url)
    return url
  }

  // Device pixels of a grid column, in steps so that a resize does not make
  // every later picture a slightly different size.
  function pictureWidth() {
    const css = tileWidth || 200
    return Math.min(1400, Math.max(240, Math.ceil((css * (window.devicePixelRatio || 1)) / 80) * 80))
  }

  async function draw(entry, canvas) {
    const doc = docs[entry.doc]
    try {
      const width = pictureWidth()
      if (entry.picture && entry.pictureWidth >= width) return
      let url
      try {
        url = keep(await fetchPicture(doc.path, entry.originalPage, width))
      } catch (err) {
        if (disposed) return
        console.warn(`Seite ${entry.originalPage}: kein Bild vom Programm, pdf.js zeichnet sie:`, errorText(err))
        url = keep(await renderPage(await doc.pdf(), entry.originalPage, width, canvas))
      }
      if (disposed) return
      // A larger grid replaces a smaller picture (kept while the enlarged view shows it).
      const old = entry.picture
      entry.picture = url
      entry.pictureWidth = width
      if (old && zoomed.value?.url !== old) {
        URL.revokeObjectURL(old)
        urls.delete(old)
      }
    } catch (err) {
      entry.failed = errorText(err)
      if (!doc.failed && !disposed) log(`Fehler beim Laden der PDF: ${errorText(err)}`, 'error')
      doc.failed = true
    } finally {
      // For the benchmark's account of the editor's opening.
      if (!firstDone.value) performance.mark('editor:first-picture')
      firstDone.value = true
    }
  }

  // Watches a page's element; returns the function that stops watching.
  function observe(el, entry) {
    observer ??= new IntersectionObserver(
      (seen) => {
        // Pages in view first, nearest the top first; those just below the
        // view follow.
        const sorted = [...seen].sort(
          (a, b) => b.intersectionRatio - a.intersectionRatio || a.boundingClientRect.top - b.boundingClientRect.top,
        )
        for (const e of sorted) {
          const page = observed.get(e.target)
          if (!page) continue
          if (e.isIntersecting && !page.failed) {
            tileWidth = e.boundingClientRect.width || tileWidth
            // None yet, or one drawn for smaller tiles.
            if (page.picture && page.pictureWidth >= pictureWidth()) continue
            queue.want(page.id, (canvas) => draw(page, canvas))
          } else if (!e.isIntersecting) queue.drop(page.id)
        }
      },
      { root: root.value, rootMargin: '0px 0px 600px 0px', threshold: [0, 0.01] },
    )
    observed.set(el, entry)
    observer.observe(el)
    return () => {
      observer?.unobserve(el)
      observed.delete(el)
      queue.drop(entry.id)
    }
  }

  // The enlarged view: the grid picture at once, then one drawn for the window.
  async function zoom(entry) {
    zoomed.value = { url: entry.picture, rotation: entry.rotation, page: entry.originalPage }
    const view = zoomed.value
    try {
      zoomCanvas ??= document.createElement('canvas')
      const width = Math.min(2000, Math.ceil((window.innerHeight * (window.devicePixelRatio || 1)) / 1.3))
      const url = keep(await renderPage(await docs[entry.doc].pdf(), entry.originalPage, width, zoomCanvas))
      if (zoomed.value === view) zoomed.value = { ...view, url }
    } catch (err) {
      console.error('Vergrößerte Seite nicht gezeichnet:', err)
    }
  }

  // The tiles changed their size: the pages in view are seen again and get
  // pictures as wide as they are now shown, where theirs are smaller.
  function refresh() {
    if (!observer) return
    for (const el of observed.keys()) {
      observer.unobserve(el)
      observer.observe(el)
    }
  }

  function dispose() {
    disposed = true
    observer?.disconnect()
    queue.stop()
    for (const url of urls) URL.revokeObjectURL(url)
  }

  return { zoomed, firstDone, observe, zoom, refresh, dispose }
}
