import { describe, expect, it, vi } from 'vitest'
import { createStore, logTime, uiDefaultConfig, unsavedSettingsText } from './store.js'
import { createNotices } from './notices.js'
import { answerImportQuestion, startFileFromAddress, startUp } from './startup.js'
import { createDialogs } from './dialogs.js'
import { fakeApp } from './testing.js'

const fixedNow = () => new Date(2026, 0, 2, 14, 5, 9, 42)

describe('addLog', () => {
  it('stamps entries with the time, milliseconds only in debug mode', () => {
    const store = createStore(fakeApp().app, fixedNow)
    store.addLog('eins')
    store.config.enableDebugMode = true
    store.addLog('zwei', 'success')
    expect(store.logs).toEqual([
      { id: 0, time: '14:05:09', msg: 'eins', type: 'info' },
      { id: 1, time: '14:05:09.042', msg: 'zwei', type: 'success' },
    ])
    expect(logTime(new Date(2026, 0, 2, 7, 3, 1, 5), true)).toBe('07:03:01.005')
  })

  it.each([
    [false, 1001, 1000],
    [true, 2001, 2000],
  ])('debug %s: %i lines keep the newest %i', (debug, added, kept) => {
    const store = createStore(fakeApp().app, fixedNow)
    store.config.enableDebugMode = debug
    for (let i = 0; i < added; i++) store.addLog(`Zeile ${i}`)
    expect(store.logs.length).toBe(kept)
    expect(store.logs[0].msg).toBe(`Zeile ${added - kept}`)
    expect(store.counter).toBe(added)
  })

  it('removes one entry per entry after debug mode is switched off', () => {
    const store = createStore(fakeApp().app, fixedNow)
    store.config.enableDebugMode = true
    for (let i = 0; i < 2000; i++) store.addLog(`Zeile ${i}`)
    store.config.enableDebugMode = false
    store.addLog('neu')
    expect(store.logs.length).toBe(2000)
    expect(store.logs.at(-1).msg).toBe('neu')
  })
})

describe('loadConfig', () => {
  const saved = { ...uiDefaultConfig(), lastMode: 'watcher', serviceWatchFolder: '/scans', serviceWatchMode: 'text, ocr,qr' }

  it('applies the loaded settings to tab and watcher and shows import lines', async () => {
    const { app } = fakeApp({ IsFirstStart: false, LoadConfig: saved, GetImportLogs: ['Übernommen: theme'] })
    const store = createStore(app, fixedNow)
    await store.loadConfig()
    expect(store.activeTab).toBe('watcher')
    expect(store.watcher.inputFolder).toBe('/scans')
    expect(store.watcher.selectedModes).toEqual(['text', ' ocr', 'qr'])
    expect(store.logs.map((l) => [l.msg, l.type])).toEqual([['Übernommen: theme', 'success']])
  })

  it.each([['unbekannt'], [''], [undefined]])('falls back to the first tab for lastMode %s', async (lastMode) => {
    const { app } = fakeApp({ IsFirstStart: false, LoadConfig: { ...saved, lastMode }, GetImportLogs: null })
    const store = createStore(app)
    store.activeTab = 'seiten'
    await store.loadConfig()
    expect(store.activeTab).toBe('trennseite')
  })

  it('asks the import question on a first start with legacy settings', async () => {
    const { app, calls } = fakeApp({ IsFirstStart: true, DetectLegacySettings: true })
    const store = createStore(app)
    await store.loadConfig()
    expect(store.showImportModal).toBe(true)
    expect(calls.map((c) => c[0])).toEqual(['IsFirstStart', 'DetectLegacySettings'])
  })

  it('keeps the values it had when loading fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { app } = fakeApp({ IsFirstStart: false, LoadConfig: new Error('Fehler beim Lesen der Konfigurationsdatei: x') })
    const store = createStore(app)
    await store.loadConfig()
    expect(store.config).toEqual(uiDefaultConfig())
    expect(store.logs).toEqual([])
    expect(error).toHaveBeenCalled()
    error.mockRestore()
  })
})

describe('saveConfig', () => {
  // A store whose settings were loaded as `loaded`.
  function loadedStore(loaded = uiDefaultConfig()) {
    const { app, calls } = fakeApp({ SaveConfig: null })
    const store = createStore(app)
    store.takeLoadedConfig(loaded)
    return { store, calls }
  }

  it('carries the tab and the watcher modes into the saved settings', async () => {
    const { store, calls } = loadedStore()
    store.watcher.selectedModes = ['text', 'ocr']
    await store.selectTab('beidseitig')
    expect(store.activeTab).toBe('beidseitig')
    expect(calls).toEqual([['SaveConfig', { lastMode: 'beidseitig', serviceWatchMode: 'text,ocr' }]])
  })

  it('sends only what changed since the last load or save, and nothing when nothing did', async () => {
    const trays = [{ id: 1, name: 'Ablage 1', path: '/a', enabled: true }]
    const { store, calls } = loadedStore({ ...uiDefaultConfig(), blankPageTolerance: 37, trays })
    store.config.removeBlankPages = true
    expect(await store.saveConfig()).toBe(true)
    store.config.trays[0].path = '/b'
    // A list filtered through the store holds its reactive entries.
    store.config.trays = store.config.trays.filter(() => true)
    expect(await store.saveConfig()).toBe(true)
    expect(await store.saveConfig()).toBe(true)
    expect(calls).toEqual([
      ['SaveConfig', { removeBlankPages: true }],
      ['SaveConfig', { trays: [{ id: 1, name: 'Ablage 1', path: '/b', enabled: true }] }],
    ])
  })

  it('saves nothing before the settings are loaded, nor while loading them failed, and says why', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    let answer = new Error('Fehler beim Parsen der Konfigurationsdatei: ungültiges JSON')
    const { app, calls } = fakeApp({ IsFirstStart: false, LoadConfig: () => {
      if (answer instanceof Error) throw answer
      return answer
    }, SaveConfig: null, GetImportLogs: null })
    const board = createNotices()
    const { notices } = board
    const store = createStore(app, () => new Date(), board)
    store.config.theme = 'dark'
    expect(await store.saveConfig()).toBe(false)
    await store.loadConfig()
    expect(store.configLoadError).toBe(answer.message)
    expect(await store.selectTab('seiten')).toBe(false)
    expect(notices.header.text).toBe(unsavedSettingsText(answer.message))
    expect(calls.filter(([name]) => name === 'SaveConfig')).toEqual([])

    // Loaded again after the file was repaired: saving works.
    answer = { ...uiDefaultConfig(), theme: 'dark' }
    await store.loadConfig()
    expect(store.configLoadError).toBe('')
    expect(await store.selectTab('seiten')).toBe(true)
    expect(calls.filter(([name]) => name === 'SaveConfig')).toEqual([['SaveConfig', { lastMode: 'seiten' }]])
    error.mockRestore()
  })
})

describe('setPath', () => {
  it('sets the field; only the two folders are saved, the watch folder also as the service folder', async () => {
    const { app, calls } = fakeApp({ SaveConfig: null })
    const store = createStore(app)
    store.takeLoadedConfig(uiDefaultConfig())
    await store.setPath('file', '/scan/Stapel.pdf')
    await store.setPath('backPdf', '/scan/Rück.pdf')
    expect(calls).toEqual([])
    await store.setPath('folder', '/ablage')
    await store.setPath('watcherFolder', '/scan/eingang')
    expect(store.sourceFile).toBe('/scan/Stapel.pdf')
    expect(store.beidseitig).toEqual({ frontPdf: '', backPdf: '/scan/Rück.pdf' })
    expect(calls).toEqual([
      ['SaveConfig', { defaultOutputFolder: '/ablage' }],
      ['SaveConfig', { serviceWatchFolder: '/scan/eingang' }],
    ])
    expect(store.watcher.inputFolder).toBe('/scan/eingang')
  })
})

describe('start-up and the import question', () => {
  it('greets after loading and opens the update notice when needed', async () => {
    const info = { needs_update: true, version: '3.1.0' }
    const { app } = fakeApp({
      IsFirstStart: false,
      LoadConfig: { ...uiDefaultConfig(), checkForUpdatesOnStart: true },
      GetImportLogs: [],
      GetAppVersion: '3.0.4',
      CheckForUpdates: info,
    })
    const store = createStore(app)
    const dialogs = createDialogs()
    const waits = []
    await startUp(store, app, { dialogs, wait: async (ms) => waits.push(ms) })
    expect(store.logs.map((l) => [l.msg, l.type])).toEqual([
      ['Willkommen bei PDF-Zerlino', 'info'],
      ['PDF-Zerlino erfolgreich gestartet. Bereit.', 'success'],
    ])
    expect(waits).toEqual([3000])
    expect(dialogs.update).toEqual(info)
    expect(dialogs.appVersion).toBe('3.0.4')
  })

  it('shows a watcher that runs when the page is loaded again', async () => {
    const { app } = fakeApp({ IsFirstStart: false, LoadConfig: uiDefaultConfig(), GetImportLogs: [], WatchedFolder: '/eingang' })
    const store = createStore(app)
    await startUp(store, app, { dialogs: createDialogs(), wait: async () => {} })
    expect(store.watcher.isWatching).toBe(true)
  })

  it('chooses the file given at start on the tab Trennseite', async () => {
    const { app, calls } = fakeApp({
      IsFirstStart: false,
      LoadConfig: { ...uiDefaultConfig(), lastMode: 'beidseitig' },
      GetImportLogs: [],
      GetAppVersion: '3.0.4',
    })
    const file = startFileFromAddress('?token=ab12&file=/scans/Stapel%20M%C3%A4rz%261.pdf')
    expect(file).toBe('/scans/Stapel März&1.pdf')
    const store = createStore(app)
    await startUp(store, app, { dialogs: createDialogs(), wait: async () => {}, file })
    expect(store.sourceFile).toBe(file)
    expect(store.activeTab).toBe('trennseite')
    expect(calls.map(([name]) => name)).not.toContain('SaveConfig')
    expect(store.watcher.isWatching).toBe(false)

    const plain = createStore(app)
    await startUp(plain, app, { dialogs: createDialogs(), wait: async () => {}, file: startFileFromAddress('?token=ab12') })
    expect(plain.sourceFile).toBe('')
    expect(plain.activeTab).toBe('beidseitig')
  })

  it('greets only after the question is answered', async () => {
    const { app } = fakeApp({
      IsFirstStart: true,
      DetectLegacySettings: true,
      GetAppVersion: '3.0.4',
      ImportLegacySettings: new Error('Registry-Schlüssel nicht gefunden'),
      LoadConfig: { ...uiDefaultConfig(), theme: 'dark' },
    })
    const store = createStore(app)
    await startUp(store, app, { dialogs: createDialogs(), wait: async () => {} })
    expect(store.logs).toEqual([])

    await answerImportQuestion(store, true)
    expect(store.showImportModal).toBe(false)
    expect(store.logs.map((l) => l.msg)).toEqual([
      'Fehler beim Importieren der alten Einstellungen: Registry-Schlüssel nicht gefunden',
      'Willkommen bei PDF-Zerlino',
      'PDF-Zerlino erfolgreich gestartet. Bereit.',
    ])

    store.showImportModal = true
    await answerImportQuestion(store, false)
    expect(store.config.theme).toBe('dark')
    expect(store.showImportModal).toBe(false)
  })
})
