// The editor's grid and what the user does to it: the cuts between pages, the
// page being moved, the page with the keyboard focus, and the keys that act
// on it. pages.js decides each step; this keeps the state it is applied to.

import { computed, nextTick, ref } from 'vue'
import {
  actedOn,
  countDocuments,
  documentCountText,
  keyAction,
  movePage,
  moveSelected,
  moveTargets,
  selectAfterClick,
  toggleSplit,
  turn,
} from './pages.js'

// pages: the editor's page entries (a ref); body: the grid's scrolling
// element (a ref); busy: whether keys are ignored (loading or writing);
// zoomed: the enlarged view (a ref, keys are its own while it is open);
// zoom(page): opens it; reveal(i): scrolls the page at position i into view
// and puts its tile up (the grid holds only the tiles near the view).
/**
 * @param {{ pages: import('vue').Ref<any[]>, body: import('vue').Ref<HTMLElement | null>,
 *   busy: import('vue').Ref<boolean>, zoomed: import('vue').Ref<any>,
 *   zoom: (page: any) => void, reveal: (i: number) => unknown }} inputs
 */
export function useEditorGrid({ pages, body, busy, zoomed, zoom, reveal }) {
  const splits = ref(new Set())
  const moving = ref(null) // position of the page being moved
  const cursor = ref(0) // the page that has (or gets) the keyboard focus
  // Pages chosen with Ctrl or Shift and a click (ids): delete, turn and move
  // act on all of them when the page acted on is one of them.
  const selected = ref(new Set())
  let anchor = null

  const documentCount = computed(() => documentCountText(countDocuments(pages.value, splits.value)))
  const targets = computed(() => new Set(moving.value === null ? [] : moveTargets(pages.value.length, moving.value)))
  const movingPage = computed(() => (moving.value === null ? null : pages.value[moving.value]))

  // The tile of the page at position i, when it is put up.
  const tileAt = (i) => /** @type {HTMLElement | null} */ (body.value?.querySelector(`[data-testid=page][data-index="${i}"]`) ?? null)

  // A click on the gap after page i: a cut, or the moving page's new place.
  function onGap(i) {
    if (moving.value === null) splits.value = toggleSplit(splits.value, i)
    else if (targets.value.has(i + 1)) dropAt(i + 1)
  }

  function dropAt(t) {
    const page = pages.value[moving.value]
    const block = selected.value.size > 1 && selected.value.has(page?.id)
    pages.value = block ? moveSelected(pages.value, selected.value, t) : movePage(pages.value, moving.value, t)
    splits.value = new Set()
    moving.value = null
  }

  // A click on a page: with Ctrl or Shift it chooses pages, else it clears the choice.
  function select(i, keys) {
    const next = selectAfterClick(pages.value, selected.value, anchor, i, keys)
    selected.value = next.selected
    anchor = next.anchor
  }

  // Deletes the page at i (and the pages chosen with it), or restores them.
  function deletePage(i) {
    const deleted = !pages.value[i].deleted
    for (const p of actedOn(pages.value, selected.value, i)) p.deleted = deleted
  }

  function turnPage(i, by) {
    for (const p of actedOn(pages.value, selected.value, i)) p.rotation = turn(p.rotation, by)
  }

  function clearSelection() {
    if (selected.value.size === 0) return false
    selected.value = new Set()
    return true
  }

  // The grid's columns as laid out now: they follow the width of the window.
  function columns() {
    const grid = body.value?.querySelector('.grid')
    const template = grid ? getComputedStyle(grid).gridTemplateColumns : ''
    return Math.max(1, template.split(' ').filter(Boolean).length || 5)
  }

  // Focus on the page at position i (the grid has one tab stop: the current page).
  async function focusPage(i) {
    cursor.value = i
    await reveal(i)
    await nextTick()
    tileAt(i)?.focus()
  }

  function onKey(e) {
    if (zoomed.value) return
    if (e.key === 'Escape') {
      if (moving.value === null) return
      moving.value = null
      e.preventDefault()
      return
    }
    // The other keys act on the page that has the focus.
    const tile = e.target?.matches?.('[data-testid=page]') ? e.target : null
    if (!tile || busy.value || e.ctrlKey || e.altKey || e.metaKey) return
    const i = Number(tile.dataset.index)
    if (!(i >= 0)) return
    const action = keyAction(e.key, { cursor: i, count: pages.value.length, columns: columns(), moving: moving.value, shift: e.shiftKey })
    if (!action) return
    e.preventDefault()
    const page = pages.value[i]
    if ('focus' in action) focusPage(action.focus)
    else if ('delete' in action) deletePage(i)
    else if ('turn' in action) turnPage(i, action.by)
    else if ('split' in action) splits.value = toggleSplit(splits.value, i)
    else if ('move' in action) moving.value = i
    else if ('cancel' in action) moving.value = null
    else if ('zoom' in action) zoom(page)
    else if ('drop' in action) {
      const landed = action.drop > moving.value ? action.drop - 1 : action.drop
      dropAt(action.drop)
      focusPage(landed)
    }
  }

  return {
    splits,
    moving,
    cursor,
    selected,
    documentCount,
    targets,
    movingPage,
    onGap,
    dropAt,
    focusPage,
    onKey,
    select,
    deletePage,
    turnPage,
    clearSelection,
  }
}
