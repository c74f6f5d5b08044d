// The bottom bar's run state: a busy flag, the last progress value and how
// the last run ended. A single-file run calls startRun() when it starts and
// endRun() when its call ends; "process:error" and "process:done" end it too.
// The outcome comes from the run's report ("process:report") or its error,
// never from the words of a log line.

import { reactive } from 'vue'
import { EventsOn } from './api/events.js'

/** @typedef {'' | 'failed' | 'cancelled'} RunOutcome */

export function createProgress() {
  // file: which file of a batch runs ({ number, total, name }), else null.
  // watchFile: the name of the file the hot-folder watcher splits, else ''.
  return reactive({ busy: false, value: 0, /** @type {RunOutcome} */ outcome: '', file: null, watchFile: '' })
}

export function startRun(progress) {
  progress.value = 0
  progress.busy = true
  progress.outcome = ''
  progress.file = null
}

/** @param {RunOutcome} [outcome] how the run ended when its call failed */
export function endRun(progress, outcome) {
  progress.busy = false
  progress.file = null
  if (outcome) progress.outcome = outcome
}

// How a report's run ended: cancelled, failed anywhere (a document or file
// that failed, or the run as a whole), or well.
/** @returns {RunOutcome} */
export function outcomeOf(report) {
  if (report?.cancelled === true) return 'cancelled'
  const failedDocument = (report?.documents ?? []).some((d) => d.status === 'failed')
  const failedFile = (report?.files ?? []).some((f) => f.error || f.failed > 0)
  return report?.ok === false || failedDocument || failedFile ? 'failed' : ''
}

// The status text beside the dot, and whether the dot pulses: what runs
// (on every tab), else how the last run ended.
export function statusOf(store, state) {
  if (state.busy && state.file)
    return { text: `Datei ${state.file.number} von ${state.file.total}: ${state.value}% Abgeschlossen`, pulsing: true }
  if (state.busy) return { text: `${state.value}% Abgeschlossen`, pulsing: true }
  if (state.watchFile && store.watcher.isWatching)
    return { text: `Datei ${state.watchFile}: ${state.value}% Abgeschlossen`, pulsing: true }
  if (store.watcher.isWatching) return { text: 'Wartet auf neue PDFs...', pulsing: true }
  if (state.outcome === 'failed') return { text: 'Mit Fehlern beendet', pulsing: false, failed: true }
  if (state.outcome === 'cancelled') return { text: 'Abgebrochen', pulsing: false }
  return { text: 'Bereit', pulsing: false }
}

// A log line's colour and count come from the level the engine sends beside
// its text ("debug" lines show as info).
export function logTypeOf(level) {
  return level === 'error' || level === 'warning' ? level : 'info'
}

// The line the watcher logs when it takes a file; the file's run then sends
// its progress, and its report, error or done end it.
const WATCH_FILE_LINE = 'Neue Datei erkannt: '

// Whether "Abbrechen" has a run to cancel: one the window started, or the
// file the watcher splits (cancelling it leaves the watch running).
export const cancellable = (state) => state.busy || !!state.watchFile

// The subscriptions of the run state, made once for the life of the page.
export function subscribeRunEvents(store, state, on = EventsOn) {
  on('process:log', (msg, level) => {
    store.addLog(msg, logTypeOf(level))
    if (store.watcher.isWatching && typeof msg === 'string' && msg.startsWith(WATCH_FILE_LINE)) {
      state.watchFile = msg.slice(WATCH_FILE_LINE.length)
      state.value = 0
    }
  })
  // A batch starts its next file.
  on('process:file', (number, total, name) => {
    state.file = { number, total, name }
    state.value = 0
    state.busy = true
  })
  on('process:progress', (value) => {
    state.value = value
  })
  on('process:error', (msg) => {
    store.addLog(msg, 'error')
    state.busy = false
    state.watchFile = ''
    state.outcome = 'failed'
  })
  on('process:report', (report) => {
    state.outcome = outcomeOf(report)
    state.watchFile = ''
  })
  on('process:done', () => {
    state.busy = false
    state.watchFile = ''
  })
}
