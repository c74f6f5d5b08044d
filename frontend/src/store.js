// The window's state object and its actions. windowState.js makes the one the
// window uses and provides it to the components; tests make their own with a
// scripted backend.
//
// Settings are saved as a patch: only the members that differ from what was
// last loaded or saved go to the backend, which keeps every other member as
// its file has them. Nothing is saved before the settings were loaded, and
// while loading them failed (the file stays as the user left it).

import { reactive } from 'vue'
import { App, errorText } from './api/backend.js'
import { settingChoices, settingDefaults } from './api/contract.js'
import { createNotices } from './notices.js'
import { changedSettings, unsavedSettingsText } from './settingsPatch.js'

export { changedSettings, unsavedSettingsText }

// The processing tabs' ids: the values lastMode may take.
export const TAB_IDS = settingChoices('lastMode').map(([value]) => value)

// Settings as the UI has them until the real ones are loaded: the engine's
// defaults.
export function uiDefaultConfig() {
  return settingDefaults()
}

// Lines the log keeps: the view shows the newest, the rest is there to
// scroll back to and to copy.
export const LOG_LIMIT = 1000
export const DEBUG_LOG_LIMIT = 2000
export const logLimit = (debug) => (debug ? DEBUG_LOG_LIMIT : LOG_LIMIT)

const two = (n) => String(n).padStart(2, '0')

// 14:05:09, or 14:05:09.042 with milliseconds.
export function logTime(date, withMillis) {
  const base = `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`
  return withMillis ? `${base}.${String(date.getMilliseconds()).padStart(3, '0')}` : base
}

// notices: where a refused save says why (createNotices()).
export function createStore(app = App, now = () => new Date(), { notify } = createNotices()) {
  const store = reactive({
    logs: [],
    counter: 0,
    logCounts: { warning: 0, error: 0 },
    config: uiDefaultConfig(),
    sourceFile: '',
    activeTab: 'trennseite',
    showSettings: false,
    showImportModal: false,
    // The settings as loaded or last saved (null: not loaded), and why
    // loading them failed ('' when it did not).
    savedConfig: null,
    configLoadError: '',
    beidseitig: { frontPdf: '', backPdf: '' },
    watcher: { inputFolder: '', isWatching: false, selectedModes: ['text'] },

    addLog(msg, type = 'info') {
      const debug = store.config.enableDebugMode === true
      store.logs.push({ id: store.counter++, time: logTime(now(), debug), msg, type })
      if (type === 'warning' || type === 'error') store.logCounts[type]++
      // One entry out per entry in: after debug mode is switched off a long
      // log keeps its length instead of shrinking at once.
      if (store.logs.length > logLimit(debug)) store.logs.shift()
    },

    async addImportLogs() {
      for (const line of (await app.GetImportLogs()) ?? []) store.addLog(line, 'success')
    },

    async loadConfig() {
      try {
        if ((await app.IsFirstStart()) && (await app.DetectLegacySettings())) {
          store.showImportModal = true
          return
        }
        store.takeLoadedConfig(await app.LoadConfig())
        try {
          await store.addImportLogs()
        } catch (err) {
          console.error('Importprotokoll nicht lesbar:', err)
        }
        store.activeTab = TAB_IDS.includes(store.config.lastMode) ? store.config.lastMode : 'trennseite'
        if (store.config.serviceWatchFolder) store.watcher.inputFolder = store.config.serviceWatchFolder
        if (store.config.serviceWatchMode) store.watcher.selectedModes = store.config.serviceWatchMode.split(',')
      } catch (err) {
        console.error('Einstellungen nicht geladen:', err)
        store.configLoadError = errorText(err)
      }
    },

    // Settings as the backend holds them: shown, and the base of the next save.
    takeLoadedConfig(config) {
      store.config = config
      store.savedConfig = JSON.parse(JSON.stringify(config))
      store.configLoadError = ''
    },

    async importLegacySettings() {
      try {
        store.takeLoadedConfig(await app.ImportLegacySettings())
        await store.addImportLogs()
      } catch (err) {
        store.addLog(`Fehler beim Importieren der alten Einstellungen: ${errorText(err)}`, 'error')
      } finally {
        store.showImportModal = false
      }
    },

    async skipImport() {
      try {
        store.takeLoadedConfig(await app.LoadConfig())
      } catch (err) {
        console.error('Einstellungen nicht geladen:', err)
        store.configLoadError = errorText(err)
      } finally {
        store.showImportModal = false
      }
    },

    // Saves the members the user changed; true when they are saved (or
    // there was nothing to save). Refused while loading failed: the reason
    // is shown beside the settings button.
    async saveConfig() {
      store.config.lastMode = store.activeTab
      store.config.serviceWatchMode = store.watcher.selectedModes.join(',')
      if (store.configLoadError) {
        notify('header', unsavedSettingsText(store.configLoadError))
        return false
      }
      if (!store.savedConfig) return false
      const patch = changedSettings(store.config, store.savedConfig)
      if (Object.keys(patch).length === 0) return true
      try {
        await app.SaveConfig(patch)
        Object.assign(store.savedConfig, patch)
        return true
      } catch (err) {
        console.error('Einstellungen nicht gespeichert:', err)
        return false
      }
    },

    // Sets one of the path fields (chosen in a dialog or dropped onto the
    // page); the output and the automation folder are saved at once.
    async setPath(field, path) {
      if (field === 'file') store.sourceFile = path
      else if (field === 'frontPdf' || field === 'backPdf') store.beidseitig[field] = path
      else if (field === 'watcherFolder') {
        store.watcher.inputFolder = path
        store.config.serviceWatchFolder = path
        await store.saveConfig()
      } else if (field === 'folder') {
        store.config.defaultOutputFolder = path
        await store.saveConfig()
      }
    },

    // A tab click: shows the tab and remembers it as lastMode.
    selectTab(id) {
      store.activeTab = id
      return store.saveConfig()
    },
  })
  return store
}
