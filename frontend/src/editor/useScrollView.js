// Where a scrolling element is scrolled to and how high its view is, kept up
// to date once a frame while it scrolls and whenever it changes size: what
// a virtual list needs to choose what it puts up (the editor's grid, the
// preview's documents).

import { onBeforeUnmount, shallowRef, watch } from 'vue'

// body: the scrolling element (a ref); onResize: called after its size
// changed (what is laid out in it may have changed size too).
/**
 * @param {import('vue').Ref<HTMLElement | null>} body
 * @param {() => void} [onResize]
 */
export function useScrollView(body, onResize = () => {}) {
  const view = shallowRef({ scrollTop: 0, viewHeight: 0 })

  function follow() {
    const b = body.value
    if (!b) return
    const next = { scrollTop: b.scrollTop, viewHeight: b.clientHeight }
    if (next.scrollTop !== view.value.scrollTop || next.viewHeight !== view.value.viewHeight) view.value = next
  }

  let frame = 0
  const onScroll = () => {
    if (!frame)
      frame = requestAnimationFrame(() => {
        frame = 0
        follow()
      })
  }
  let resizes = null
  watch(
    body,
    (b, old) => {
      old?.removeEventListener('scroll', onScroll)
      resizes?.disconnect()
      if (!b) return
      b.addEventListener('scroll', onScroll, { passive: true })
      resizes = new ResizeObserver(() => {
        follow()
        onResize()
      })
      resizes.observe(b)
      follow()
    },
    { immediate: true, flush: 'post' },
  )

  onBeforeUnmount(() => {
    cancelAnimationFrame(frame)
    resizes?.disconnect()
    body.value?.removeEventListener('scroll', onScroll)
  })

  return { view, follow }
}
