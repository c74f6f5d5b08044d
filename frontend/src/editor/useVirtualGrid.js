// The editor's grid puts up only the tiles near the view (gridWindow.js): it
// measures the columns and a row's height as laid out, follows the scrolling
// and the size of the scrolling element, and scrolls a page into view for
// the keyboard.

import { computed, nextTick, shallowRef, watch } from 'vue'
import { gridWindow, scrollToRow } from './gridWindow.js'
import { useScrollView } from './useScrollView.js'

// pages: the editor's page entries; body: the scrolling element; grid: the
// grid element inside it (both refs); minTiles: tiles put up at least.
/**
 * @param {{ pages: import('vue').Ref<any[]>, body: import('vue').Ref<HTMLElement | null>,
 *   grid: import('vue').Ref<HTMLElement | null>, minTiles?: number }} inputs
 */
export function useVirtualGrid({ pages, body, grid, minTiles = 40 }) {
  const layout = shallowRef({ columns: 1, stride: 0, top: 0 })
  const { view, follow } = useScrollView(body, () => measure())
  const range = computed(() =>
    gridWindow({ count: pages.value.length, minTiles, ...layout.value, ...view.value }),
  )
  // The tiles put up, with their positions in the grid.
  const shownPages = computed(() => {
    const { start, end } = range.value
    return pages.value.slice(start, end).map((entry, k) => ({ entry, i: start + k }))
  })
  const spaceBefore = computed(() => range.value.before)
  const spaceAfter = computed(() => range.value.after)

  // Columns from the grid's template, a row's height with its gap from the
  // first tiles; the grid's top from the space before it.
  function measure() {
    const g = grid.value
    const b = body.value
    if (!g || !b) return
    const style = getComputedStyle(g)
    const columns = Math.max(1, style.gridTemplateColumns.split(' ').filter(Boolean).length)
    const cells = g.children
    let stride = 0
    if (cells.length > columns) stride = cells[columns].getBoundingClientRect().top - cells[0].getBoundingClientRect().top
    else if (cells.length) stride = cells[0].getBoundingClientRect().height + (Number.parseFloat(style.rowGap) || 0)
    const top = g.getBoundingClientRect().top - b.getBoundingClientRect().top + b.scrollTop - spaceBefore.value
    const next = { columns, stride: Math.round(stride * 100) / 100, top: Math.round(top) }
    const now = layout.value
    if (next.columns !== now.columns || Math.abs(next.stride - now.stride) > 0.5 || next.top !== now.top) layout.value = next
  }

  // The grid appears once the pages are there; its tiles' size tells the rows.
  watch(
    () => [grid.value, pages.value.length > 0],
    () => nextTick(measure),
    { flush: 'post' },
  )

  // Scrolls the page at position i into view and puts its tile up.
  async function reveal(i) {
    const b = body.value
    const { columns, stride, top } = layout.value
    if (!b || !(stride > 0)) return
    const y = scrollToRow({ row: Math.floor(i / columns), stride, scrollTop: b.scrollTop, viewHeight: b.clientHeight, top })
    if (y !== null) b.scrollTop = y
    follow()
    await nextTick()
  }

  // The page kept in the top row by the last change of size, and the scroll
  // position it left: steps one after the other keep the same page (its row
  // starts with another page at every width).
  let kept = { index: 0, scrollTop: -1 }

  // Runs `change` (which changes the tiles' size) and keeps the page that
  // was at the top of the view in the top row.
  async function keepPlace(change) {
    const b = body.value
    const { columns, stride, top } = layout.value
    // The first row with some of its pages in view (not only the gap below it).
    const gap = b && grid.value ? Number.parseFloat(getComputedStyle(grid.value).rowGap) || 0 : 0
    let first = b && stride > 0 ? Math.floor(Math.max(0, b.scrollTop - top + gap) / stride) * columns : 0
    if (b && Math.abs(b.scrollTop - kept.scrollTop) < 1) first = kept.index
    change()
    await nextTick()
    measure()
    await nextTick()
    const now = layout.value
    if (b && now.stride > 0) {
      b.scrollTop = now.top + Math.floor(first / now.columns) * now.stride
      kept = { index: first, scrollTop: b.scrollTop }
    }
    follow()
  }

  return { shownPages, spaceBefore, spaceAfter, reveal, keepPlace }
}
