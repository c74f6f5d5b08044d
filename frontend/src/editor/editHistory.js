// Undo and redo of the editor's edits. An edit is anything that changes the
// order of the pages, a page's deleted mark or turn, or the cuts; the state
// before it is kept, and undo puts it back. Each state names the pages by
// their id, so a page added by "Dokument anfügen" leaves again on undo.

import { ref, watch } from 'vue'

// The state of the edits as a plain value (comparable by its JSON).
export function editState(pages, splits) {
  return {
    order: pages.map((p) => p.id),
    deleted: pages.filter((p) => p.deleted).map((p) => p.id),
    turns: pages.filter((p) => p.rotation).map((p) => [p.id, p.rotation]),
    splits: [...splits].sort((a, b) => a - b),
  }
}

// The pages and cuts of `state`; `byId` holds every page entry ever shown.
export function applyState(state, byId) {
  const deleted = new Set(state.deleted)
  const turns = new Map(state.turns)
  const pages = state.order.map((id) => byId.get(id)).filter(Boolean)
  for (const p of pages) {
    p.deleted = deleted.has(p.id)
    p.rotation = turns.get(p.id) ?? 0
  }
  return { pages, splits: new Set(state.splits) }
}

// pages, splits: the editor's refs. Steps are recorded from start() on
// (after the file is loaded and the analysis's cuts are laid out).
export function useEditHistory({ pages, splits, limit = 200 }) {
  const undoStack = []
  const redoStack = []
  const byId = new Map() // every page entry seen, for the states that name it
  const canUndo = ref(false)
  const canRedo = ref(false)
  let current = null
  let initial = null
  let stop = () => {}

  const snapshot = () => JSON.stringify(editState(pages.value, splits.value))
  const counted = () => {
    canUndo.value = undoStack.length > 0
    canRedo.value = redoStack.length > 0
  }

  function start() {
    stop()
    undoStack.length = 0
    redoStack.length = 0
    current = initial = snapshot()
    counted()
    stop = watch(
      () => {
        for (const p of pages.value) byId.set(p.id, p)
        return snapshot()
      },
      // A restored state is `current` already and is no step of its own.
      (now) => {
        if (now === current) return
        undoStack.push(current)
        if (undoStack.length > limit) undoStack.shift()
        redoStack.length = 0
        current = now
        counted()
      },
    )
  }

  function restore(text) {
    const { pages: list, splits: cuts } = applyState(JSON.parse(text), byId)
    current = text
    pages.value = list
    splits.value = cuts
    counted()
  }

  function undo() {
    if (!undoStack.length) return false
    redoStack.push(current)
    restore(undoStack.pop())
    return true
  }

  function redo() {
    if (!redoStack.length) return false
    undoStack.push(current)
    restore(redoStack.pop())
    return true
  }

  return {
    start,
    undo,
    redo,
    canUndo,
    canRedo,
    // Whether the pages differ from how they were at start().
    edited: () => initial !== null && snapshot() !== initial,
    dispose: () => stop(),
  }
}
