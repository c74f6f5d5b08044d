// A long scan's grid is put up a few rows at a time: the first rows (and
// their pictures) do not wait for hundreds of tiles to be built. The rest
// follows once the first picture is there, which it would only delay (or
// after a second, should no picture be drawn).

import { computed, ref, watchEffect } from 'vue'

const FIRST_TILES = 40
const MORE_TILES = 60

// pages: the editor's page entries; firstDone: whether the first picture is
// drawn; wait: how long the grid waits for it.
/** @param {{ pages: import('vue').Ref<any[]>, firstDone: import('vue').Ref<boolean>, wait?: number }} inputs */
export function useGrowingGrid({ pages, firstDone, wait = 1000 }) {
  const shown = ref(FIRST_TILES)
  const waitedEnough = ref(false)
  const shownPages = computed(() => (pages.value.length > shown.value ? pages.value.slice(0, shown.value) : pages.value))
  let growing = null
  let waiting = null
  let stopped = false

  watchEffect(() => {
    if (shown.value < pages.value.length && (firstDone.value || waitedEnough.value) && !growing && !stopped)
      growing = setTimeout(() => {
        growing = null
        shown.value += MORE_TILES
      }, 0)
  })

  // The pages are there: without a picture the grid grows after `wait` ms.
  function startWaiting() {
    waiting = setTimeout(() => (waitedEnough.value = true), wait)
  }

  // Every tile up to position i is put up at once (the keyboard went there).
  function reveal(i) {
    if (i >= shown.value) shown.value = pages.value.length
  }

  function stop() {
    stopped = true
    clearTimeout(growing)
    clearTimeout(waiting)
  }

  return { shownPages, startWaiting, reveal, stop }
}
