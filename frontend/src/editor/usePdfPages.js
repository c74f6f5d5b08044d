// The editor's pages: one entry per page of the files, in the order they will
// be written. The page count comes from the engine; pdf.js opens a file
// (through the bridge's file route) only when a page needs it: the enlarged
// view, or a page the engine cannot give a picture of.

import { reactive, ref } from 'vue'
import { App, errorText, tokenHeaders } from '../api/backend.js'
import { openPdfFile } from './renderer.js'

export function usePdfPages({
  log,
  open = (path) => openPdfFile(path, { headers: tokenHeaders }),
  countPages = (path) => App.CountPdfPages(path),
}) {
  const pages = ref([])
  const loading = ref(true)
  const loadingText = ref('Lade Seiten... Bitte warten.')
  const progress = reactive({ current: 0, total: 0 })
  const docs = [] // the files: { path, failed, pdf() }, pdf() opening it with pdf.js once
  let nextId = 0
  let disposed = false

  // Appends every page of the file at `path`; the pictures are drawn later,
  // when their page comes into view. False when the file could not be opened.
  async function loadFile(path, { first = false } = {}) {
    loading.value = true
    if (first) pages.value = []
    loadingText.value = 'Lese Dokument...'
    progress.current = 0
    progress.total = 0
    try {
      // Marks for the benchmark's account of the editor's opening.
      if (first) for (const mark of ['editor:open-file', 'editor:file-opened', 'editor:first-picture']) performance.clearMarks(mark)
      performance.mark('editor:open-file')
      const count = Number(await countPages(path))
      performance.mark('editor:file-opened')
      if (disposed) return false
      let opening = null
      const doc =
        docs.push({
          path,
          failed: false,
          pdf: () => (opening ??= open(path)),
          close: () => opening?.then((pdf) => pdf.destroy()).catch(() => {}),
        }) - 1
      progress.total = count
      const added = []
      for (let p = 1; p <= count; p++)
        added.push({ id: nextId++, originalPage: p, picture: null, pictureWidth: 0, deleted: false, rotation: 0, sourceFile: path, doc })
      progress.current = count
      pages.value.push(...added)
      return true
    } catch (err) {
      log(`Fehler beim Laden der PDF: ${errorText(err)}`, 'error')
      return false
    } finally {
      loading.value = false
    }
  }

  // "Dokument anfügen": a file from the file dialog, its pages after the last.
  async function addDocument() {
    let path
    try {
      path = await App.BrowseFile()
    } catch (err) {
      log(`Fehler beim Hinzufügen des Dokuments: ${errorText(err)}`, 'error')
      return
    }
    if (path) await loadFile(path)
  }

  function dispose() {
    disposed = true
    for (const d of docs) d.close()
  }

  return { pages, loading, loadingText, progress, docs, loadFile, addDocument, dispose, isDisposed: () => disposed }
}
