import { describe, expect, it } from 'vitest'
import { reactive } from 'vue'
import { createStore } from './store.js'
import { cancellable, createProgress, endRun, outcomeOf, startRun, statusOf, subscribeRunEvents } from './progress.js'
import { cancelRun, createResults } from './results.js'

describe('bottom bar run state', () => {
  it('follows progress, error and done events', () => {
    const handlers = {}
    const store = createStore({})
    const state = reactive({ busy: true, value: 0 })
    subscribeRunEvents(store, state, (name, fn) => (handlers[name] = fn))

    handlers['process:progress'](40)
    expect(statusOf(store, state)).toEqual({ text: '40% Abgeschlossen', pulsing: true })
    handlers['process:log']('Seite 1: Trennseite erkannt', 'info')
    handlers['process:log']('[Warnung] Fehler beim Erstellen von Part 2: voll', 'warning')
    handlers['process:log']('[Fehler] Texterkennung für a.pdf fehlgeschlagen: x', 'error')
    // The level decides, not words in the text.
    handlers['process:log']('[Fehler] steht nur im Text', 'info')
    handlers['process:log']('[DEBUG] Starte ExecuteSplit...', 'debug')
    handlers['process:error']('[Fehler] Teil 2 nicht geschrieben')
    expect(state.busy).toBe(false)
    expect(statusOf(store, state)).toEqual({ text: 'Mit Fehlern beendet', pulsing: false, failed: true })
    expect(store.logs.map((l) => [l.msg, l.type])).toEqual([
      ['Seite 1: Trennseite erkannt', 'info'],
      ['[Warnung] Fehler beim Erstellen von Part 2: voll', 'warning'],
      ['[Fehler] Texterkennung für a.pdf fehlgeschlagen: x', 'error'],
      ['[Fehler] steht nur im Text', 'info'],
      ['[DEBUG] Starte ExecuteSplit...', 'info'],
      ['[Fehler] Teil 2 nicht geschrieben', 'error'],
    ])
    // Counted for the status bar.
    expect(store.logCounts).toEqual({ warning: 1, error: 2 })

    state.busy = true
    handlers['process:done']()
    expect(state.busy).toBe(false)
  })

  it('shows what runs on every tab, else how the last run ended', () => {
    const store = createStore({})
    const state = createProgress()
    store.activeTab = 'trennseite'
    expect(statusOf(store, state)).toEqual({ text: 'Bereit', pulsing: false })
    store.watcher.isWatching = true
    expect(statusOf(store, state)).toEqual({ text: 'Wartet auf neue PDFs...', pulsing: true })
    startRun(state)
    state.value = 30
    expect(statusOf(store, state)).toEqual({ text: '30% Abgeschlossen', pulsing: true })
    store.watcher.isWatching = false
    endRun(state, 'cancelled')
    expect(statusOf(store, state)).toEqual({ text: 'Abgebrochen', pulsing: false })
    startRun(state) // a new run forgets the last outcome
    endRun(state)
    expect(statusOf(store, state)).toEqual({ text: 'Bereit', pulsing: false })
  })

  it('names the file a batch is at', () => {
    const handlers = {}
    const store = createStore({})
    const state = createProgress()
    subscribeRunEvents(store, state, (name, fn) => (handlers[name] = fn))
    startRun(state)
    handlers['process:file'](1, 5, 'a.pdf')
    handlers['process:progress'](60)
    expect(statusOf(store, state)).toEqual({ text: 'Datei 1 von 5: 60% Abgeschlossen', pulsing: true })
    // Each file's split ends with its own done; the next file runs again.
    handlers['process:done']()
    handlers['process:file'](2, 5, 'b.pdf')
    expect(statusOf(store, state)).toEqual({ text: 'Datei 2 von 5: 0% Abgeschlossen', pulsing: true })
    endRun(state, 'cancelled')
    expect(statusOf(store, state)).toEqual({ text: 'Abgebrochen', pulsing: false })
    startRun(state)
    expect(statusOf(store, state)).toEqual({ text: '0% Abgeschlossen', pulsing: true })
  })

  // Each way a watcher's file ends: its report (written, failed or
  // cancelled), an analysis error, or a done without a report.
  it.each([
    ['its report', (h) => h['process:report']({ ok: true, documents: [{ status: 'written' }] })],
    ['a cancelled report', (h) => h['process:report']({ ok: false, cancelled: true, documents: [] })],
    ['an analysis error', (h) => h['process:error']('Fehler bei Analyse: Abgebrochen')],
    ['its done', (h) => h['process:done']()],
  ])('names the file the watcher splits until %s, and the watch goes on', async (_, end) => {
    const handlers = {}
    const store = createStore({})
    const state = createProgress()
    subscribeRunEvents(store, state, (name, fn) => (handlers[name] = fn))
    store.watcher.isWatching = true
    handlers['process:log']('Neue Datei erkannt: Rechnung März.pdf', 'info')
    handlers['process:progress'](35)
    expect(statusOf(store, state)).toEqual({ text: 'Datei Rechnung März.pdf: 35% Abgeschlossen', pulsing: true })
    expect(cancellable(state)).toBe(true)
    // "Abbrechen" cancels the run in hand; the watcher is not stopped.
    const calls = []
    const results = createResults()
    await cancelRun({ CancelRun: async () => calls.push('CancelRun'), StopWatcher: async () => calls.push('StopWatcher') }, results)
    expect(calls).toEqual(['CancelRun'])
    end(handlers)
    expect(cancellable(state)).toBe(false)
    expect(store.watcher.isWatching).toBe(true)
    expect(statusOf(store, state)).toEqual({ text: 'Wartet auf neue PDFs...', pulsing: true })
    // The next file is named afresh, from 0 %.
    handlers['process:log']('Neue Datei erkannt: b.pdf', 'info')
    expect(statusOf(store, state)).toEqual({ text: 'Datei b.pdf: 0% Abgeschlossen', pulsing: true })
  })

  it('takes no file from the log when no watcher runs', () => {
    const handlers = {}
    const store = createStore({})
    const state = createProgress()
    subscribeRunEvents(store, state, (name, fn) => (handlers[name] = fn))
    handlers['process:log']('Neue Datei erkannt: a.pdf', 'info')
    expect(cancellable(state)).toBe(false)
    expect(statusOf(store, state)).toEqual({ text: 'Bereit', pulsing: false })
  })

  it('takes the outcome from the run report', () => {
    const written = { status: 'written' }
    const cases = [
      [{ ok: true, documents: [written, written] }, ''],
      [{ ok: true, documents: [written, { status: 'failed' }] }, 'failed'],
      [{ ok: true, documents: [written, { status: 'skipped' }] }, ''],
      [{ ok: false, documents: [] }, 'failed'],
      [{ ok: true, cancelled: true, documents: [written] }, 'cancelled'],
      [{ ok: true, files: [{ written: 2, failed: 0 }, { written: 0, failed: 0, error: { kind: 'damaged' } }] }, 'failed'],
    ]
    for (const [report, outcome] of cases) expect(outcomeOf(report), JSON.stringify(report)).toBe(outcome)

    const handlers = {}
    const store = createStore({})
    const state = createProgress()
    subscribeRunEvents(store, state, (name, fn) => (handlers[name] = fn))
    startRun(state)
    handlers['process:report']({ ok: true, documents: [written, { status: 'failed' }] })
    handlers['process:done']()
    expect(statusOf(store, state).text).toBe('Mit Fehlern beendet')
  })
})
