import { describe, expect, it } from 'vitest'
import { reactive } from 'vue'
import { createStore } from './store.js'
import { statusOf, subscribeRunEvents } from './progress.js'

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
    expect(statusOf(store, state)).toEqual({ text: 'Bereit', pulsing: false })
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

  it('shows the watcher state on the automation tab', () => {
    const store = createStore({})
    const state = reactive({ busy: true, value: 10 })
    store.activeTab = 'watcher'
    expect(statusOf(store, state)).toEqual({ text: 'Bereit', pulsing: false })
    store.watcher.isWatching = true
    expect(statusOf(store, state)).toEqual({ text: 'Wartet auf neue PDFs...', pulsing: true })
  })
})
