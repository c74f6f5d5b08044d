// Short messages shown next to the action that caused them: a missing
// precondition or a failed operation. Each place holds one message at a time;
// a new message replaces the old one.

import { reactive } from 'vue'

// The messages of one page: `notices` maps a place to { id, text, kind }.
export function createNotices() {
  const notices = reactive({})
  let nextId = 1

  // kind: "error" or "info". The message stays until it is replaced, closed,
  // or `ms` milliseconds have passed (0: until closed).
  function notify(place, text, kind = 'error', ms = 12000) {
    const id = nextId++
    notices[place] = { id, text, kind }
    if (ms > 0) setTimeout(() => notices[place]?.id === id && clearNotice(place), ms)
  }

  function clearNotice(place) {
    delete notices[place]
  }

  return { notices, notify, clearNotice }
}
