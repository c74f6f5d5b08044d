// The bottom bar's run state: a busy flag and the last progress value.
// A single-file run calls startRun() when it starts and endRun() when its
// call ends; "process:error" and "process:done" end it too.

import { reactive } from 'vue'
import { EventsOn } from './api/events.js'

export function createProgress() {
  return reactive({ busy: false, value: 0 })
}

export function startRun(progress) {
  progress.value = 0
  progress.busy = true
}

export function endRun(progress) {
  progress.busy = false
}

// The status text beside the dot, and whether the dot pulses.
export function statusOf(store, state) {
  if (store.activeTab === 'watcher')
    return store.watcher.isWatching
      ? { text: 'Wartet auf neue PDFs...', pulsing: true }
      : { text: 'Bereit', pulsing: false }
  if (state.busy) return { text: `${state.value}% Abgeschlossen`, pulsing: true }
  return { text: 'Bereit', pulsing: false }
}

// A log line's colour and count come from the level the engine sends beside
// its text ("debug" lines show as info).
export function logTypeOf(level) {
  return level === 'error' || level === 'warning' ? level : 'info'
}

// The four subscriptions of the run state, made once for the life of the page.
export function subscribeRunEvents(store, state, on = EventsOn) {
  on('process:log', (msg, level) => store.addLog(msg, logTypeOf(level)))
  on('process:progress', (value) => {
    state.value = value
  })
  on('process:error', (msg) => {
    store.addLog(msg, 'error')
    state.busy = false
  })
  on('process:done', () => {
    state.busy = false
  })
}
