// The preview's documents as a virtual list (listWindow.js): it measures
// the documents and headings put up, follows the scrolling and the size of
// the list, and moves the focus to the list itself before a focused
// document is taken down, so the keyboard is never left on nothing.

import { computed, nextTick, shallowRef, watch } from 'vue'
import { useScrollView } from '../editor/useScrollView.js'
import { estimatedHeight, listWindow } from './listWindow.js'

// groups: the tray groups (describe.js's groupByTray, each document with its
// position u); body: the scrolling list (a ref); minItems: a list this short
// is put up whole.
/**
 * @param {{ groups: import('vue').Ref<any[]>, body: import('vue').Ref<HTMLElement | null>, minItems?: number }} inputs
 */
export function usePreviewWindow({ groups, body, minItems = 40 }) {
  // Measured heights by document position, the heading's and the list's top padding.
  const measured = shallowRef(new Map())
  const head = shallowRef(36)
  const top = shallowRef(0)
  const { view, follow } = useScrollView(body, () => nextTick(measure))

  const windowed = computed(() => groups.value.reduce((n, g) => n + g.documents.length, 0) > minItems)
  const ranges = computed(() =>
    listWindow({
      groups: groups.value.map((g) => ({
        head: g.heading ? head.value : 0,
        heights: g.documents.map((d) => measured.value.get(d.u) ?? estimatedHeight(d)),
      })),
      top: top.value,
      minItems,
      ...view.value,
    }),
  )
  // Each group with the documents put up (each with its place in the
  // group, from 1, for a screen reader that sees only these) and the space
  // around them.
  const shownGroups = computed(() =>
    groups.value.map((g, k) => {
      const { start, end, before, after } = ranges.value[k]
      const shown = g.documents.slice(start, end).map((d, i) => ({ ...d, place: start + i + 1 }))
      return { ...g, shown, before, after }
    }),
  )

  function measure() {
    const b = body.value
    if (!b || !windowed.value) return
    const next = new Map(measured.value)
    let changed = false
    for (const el of b.querySelectorAll('[data-u]')) {
      const u = Number(/** @type {HTMLElement} */ (el).dataset.u)
      const h = /** @type {HTMLElement} */ (el).offsetHeight
      if (h > 0 && Math.abs((next.get(u) ?? 0) - h) > 0.5) {
        next.set(u, h)
        changed = true
      }
    }
    if (changed) measured.value = next
    const heading = /** @type {HTMLElement | null} */ (b.querySelector('.group-head'))
    if (heading && heading.offsetHeight > 0) head.value = heading.offsetHeight
    top.value = Number.parseFloat(getComputedStyle(b).paddingTop) || 0
  }

  // A focused document about to be taken down hands the focus to the list.
  watch(
    ranges,
    () => {
      const b = body.value
      const focused = b?.contains(document.activeElement) ? document.activeElement.closest('[data-u]') : null
      if (!focused) return
      const u = Number(/** @type {HTMLElement} */ (focused).dataset.u)
      const stays = shownGroups.value.some((g) => g.shown.some((d) => d.u === u))
      if (!stays) b.focus({ preventScroll: true })
    },
    { flush: 'pre' },
  )
  // What was put up tells its height.
  watch(ranges, () => nextTick(measure), { flush: 'post', immediate: true })

  return { shownGroups, windowed, follow }
}
