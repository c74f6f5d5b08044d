// Whether the visual editor is open, and what it starts from. The editor is
// opened from the tab "Visuell" and from the preview ("Im Editor
// korrigieren", which hands over the detected documents).

import { reactive } from 'vue'

export function createEditorState() {
  const editor = reactive({
    open: false,
    // Detected documents to start from (DocumentChunk list), or null: the
    // editor then shows the whole file uncut.
    chunks: null,

    // Opens the editor on the source file; nothing happens without one.
    openOn(source, chunks = null) {
      if (!source) return false
      editor.chunks = chunks
      editor.open = true
      return true
    },

    close() {
      editor.open = false
      editor.chunks = null
    },
  })
  return editor
}

// Loads the editor's code and starts the page renderer's worker before the
// editor is first opened (from the tab "Visuell" or the preview), so the
// opening waits for neither.
let preloading = null
export function preloadEditor() {
  preloading ??= Promise.all([
    import('./VisualSplitModal.vue'),
    import('./renderer.js').then((renderer) => renderer.startRenderer()),
  ]).catch((err) => {
    preloading = null
    console.error('Editor nicht vorab geladen:', err)
  })
  return preloading
}
