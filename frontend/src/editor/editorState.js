// Whether the visual editor is open, and what it starts from. The editor is
// opened from the tab "Visuell" and from the preview ("Im Editor
// korrigieren", which hands over the detected documents).

import { reactive } from 'vue'
import { store } from '../store.js'

export const editorState = reactive({
  open: false,
  // Detected documents to start from (DocumentChunk list), or null: the
  // editor then shows the whole file uncut.
  chunks: null,
})

// Opens the editor on store.sourceFile; nothing happens without one.
export function openEditor(chunks = null) {
  if (!store.sourceFile) return false
  editorState.chunks = chunks
  editorState.open = true
  return true
}

export function closeEditor() {
  editorState.open = false
  editorState.chunks = null
}
