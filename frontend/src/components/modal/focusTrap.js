// Keyboard handling of a dialog: while it is open, focus moves into it and
// Tab and Shift+Tab stay inside; Escape closes it; when it closes, focus goes
// back to where it was. Dialogs above dialogs stack: only the top one reacts.

import { nextTick, onBeforeUnmount, watch } from 'vue'

const stack = []

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type=hidden]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])'

export function focusableIn(container) {
  return [...container.querySelectorAll(FOCUSABLE)].filter(
    (el) => !el.closest('[inert]') && (el.offsetParent !== null || el === document.activeElement),
  )
}

function onKeydown(event) {
  const top = stack[stack.length - 1]
  if (!top) return
  const container = top.container()
  if (!container) return
  if (event.key === 'Escape' && top.onEscape) {
    // A field may use Escape itself (an open select); the dialog gets what is left.
    if (event.defaultPrevented) return
    event.preventDefault()
    event.stopPropagation()
    top.onEscape(event)
    return
  }
  if (event.key !== 'Tab') return
  const items = focusableIn(container)
  if (items.length === 0) {
    event.preventDefault()
    return
  }
  const first = items[0]
  const last = items[items.length - 1]
  const inside = container.contains(document.activeElement)
  if (event.shiftKey && (document.activeElement === first || !inside)) {
    event.preventDefault()
    last.focus()
  } else if (!event.shiftKey && (document.activeElement === last || !inside)) {
    event.preventDefault()
    first.focus()
  }
}

function push(entry) {
  if (stack.length === 0) document.addEventListener('keydown', onKeydown, true)
  stack.push(entry)
}

function remove(entry) {
  const i = stack.indexOf(entry)
  if (i >= 0) stack.splice(i, 1)
  if (stack.length === 0) document.removeEventListener('keydown', onKeydown, true)
}

// container: a ref to the dialog's panel. active: a function telling whether
// the dialog is open (default: always, for dialogs that exist only while
// open). initial: the element to focus first (default: the first focusable
// one, else the panel). onEscape: what Escape does (none: Escape is left alone).
/**
 * @param {import('vue').Ref<HTMLElement | null>} container
 * @param {{ active?: () => boolean, initial?: () => HTMLElement | null | undefined, onEscape?: () => unknown }} [options]
 */
export function useFocusTrap(container, { active = () => true, initial = undefined, onEscape = undefined } = {}) {
  let entry = null

  async function open() {
    if (entry) return
    entry = { container: () => container.value, onEscape, returnTo: document.activeElement }
    push(entry)
    await nextTick()
    const panel = container.value
    if (!panel) return
    const target = initial?.() ?? focusableIn(panel)[0] ?? panel
    if (target === panel && !panel.hasAttribute('tabindex')) panel.setAttribute('tabindex', '-1')
    target.focus({ preventScroll: true })
  }

  function close() {
    if (!entry) return
    const back = entry.returnTo
    remove(entry)
    entry = null
    if (back && back.isConnected && typeof back.focus === 'function') back.focus({ preventScroll: true })
  }

  watch(
    () => Boolean(active()),
    (on) => (on ? open() : close()),
    { immediate: true },
  )
  onBeforeUnmount(close)
  return { close }
}
