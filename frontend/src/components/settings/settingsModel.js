// The settings dialog's state and actions. The dialog edits store.config
// directly; what it keeps of its own (shown panel, version, configuration
// source, service form, update message) lives here. `createSettingsModel`
// takes the backend and the timer so tests can script both.

import { reactive } from 'vue'
import { errorText, isCancelled } from '../../api/backend.js'
import { START_TYPES, serviceState, settingChoices } from '../../api/contract.js'
import { MANUAL_URL } from '../../links.js'
import { createNotices } from '../../notices.js'
import { unsavedSettingsText } from '../../settingsPatch.js'
import { openLink as openWebLink } from '../../shell.js'

// The service status is refreshed this long after an action, and the
// update panel's message stays this long.
export const SERVICE_REFRESH_MS = 2000
export const UPDATE_MESSAGE_MS = 4000

// The title of a tray's folder dialog names the tray.
export function trayFolderTitle(tray) {
  const name = (tray.name ?? '').trim()
  const named = name && name !== `Ablage ${tray.id}`
  return `Wählen Sie den Zielordner für Ablage ${tray.id}${named ? ` (${name})` : ''} aus`
}

// The choices the settings dialog offers, as [value, German label] pairs:
// the engine's own lists.
export const THEMES = settingChoices('theme')
export const CONFLICT_MODES = settingChoices('fileConflictMode')
export { START_TYPES }

// Operating systems with a service manager the service panel drives.
const SERVICE_SYSTEMS = ['windows', 'linux']

const RUNNING = serviceState('Running')
const STOPPED = serviceState('Stopped')
const NOT_FOUND = serviceState('NotInstalled')
// 'Fehler' is the window's own word for a status it could not ask for.
const STATUS_FAILED = 'Fehler'
const INSTALLED = [RUNNING, STOPPED]
const NOT_INSTALLED = [NOT_FOUND, serviceState('Unknown'), STATUS_FAILED]

// How a service status is shown: text and colour role.
export function serviceStatusView(status) {
  if (status === RUNNING) return { text: 'Läuft', tone: 'success' }
  if (status === STOPPED) return { text: 'Gestoppt', tone: 'warning' }
  if (status === NOT_FOUND) return { text: 'Nicht Installiert', tone: 'error' }
  return { text: status, tone: 'error' }
}

// Which service buttons a status offers.
export function serviceOffers(status, formShown) {
  return {
    form: formShown && NOT_INSTALLED.includes(status),
    register: !formShown && NOT_INSTALLED.includes(status),
    uninstall: INSTALLED.includes(status),
    start: status === STOPPED,
    stop: status === RUNNING,
    changeStartType: INSTALLED.includes(status),
  }
}

// A new tray: the largest id plus one, so ids of deleted trays come back
// only when they were the largest.
export function newTray(trays) {
  const id = trays.reduce((max, t) => Math.max(max, Number(t.id) || 0), 0) + 1
  return { id, name: `Ablage ${id}`, path: '', enabled: true }
}

const SERVICE_ACTIONS = {
  uninstall: ['UninstallService', 'Dienst deinstalliert.', 'Fehler bei Dienst-Deinstallation: '],
  start: ['StartService', 'Dienst gestartet.', 'Fehler bei Dienst-Start: '],
  stop: ['StopService', 'Dienst gestoppt.', 'Fehler bei Dienst-Stopp: '],
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

/**
 * @param {ReturnType<typeof import('../../store.js').createStore>} store
 * @param {import('../../api/contract-types').Operations} app
 * @param {{ wait?: (ms: number) => Promise<unknown>, showUpdate?: (info: any, version: string) => void,
 *           openLink?: (url: string) => Promise<unknown>, notices?: ReturnType<typeof createNotices> }} [options]
 */
export function createSettingsModel(
  store,
  app,
  { wait = delay, showUpdate = () => {}, openLink = (url) => openWebLink(url, { app }), notices = createNotices() } = {},
) {
  const { notify, clearNotice } = notices
  const model = reactive({
    panel: 'general',
    regexProblem: '',
    version: 'Lädt...',
    configStatus: { centralExists: false, individualExists: false, activeMode: 'individual' },
    os: 'windows',
    update: { checking: false, message: '' },
    service: { status: serviceState('Unknown'), startType: START_TYPES[0][0], busy: false, formShown: false, user: '' },
    // the tray whose sheet is previewed, or null
    trayPreview: null,

    get hasServicePanel() {
      return SERVICE_SYSTEMS.includes(model.os)
    },

    // Asked once when the page starts; a failure skips the rest silently.
    async init() {
      try {
        model.version = await app.GetAppVersion()
        model.configStatus = await app.GetConfigStatus()
        model.os = await app.GetOS()
      } catch (err) {
        console.error('Einstellungsdialog: Angaben nicht lesbar:', err)
      }
    },

    // Every way of closing saves; the dialog does not wait for it. A pattern
    // of smart renaming that RE2 refuses is not saved: the dialog stays open
    // on that panel with the reason under the field. While the settings could
    // not be loaded nothing is saved: the save button (`saving`) leaves the
    // dialog open with the reason beside it; the other ways close it.
    async close({ saving = false } = {}) {
      if (await model.checkRegex()) {
        model.panel = 'renaming'
        return false
      }
      if (store.configLoadError) {
        if (saving) {
          notify('settings', unsavedSettingsText(store.configLoadError))
          return false
        }
        store.showSettings = false
        return true
      }
      store.saveConfig()
      store.showSettings = false
      return true
    },

    // Reads the settings again (after the user repaired the file).
    async reload() {
      await store.loadConfig()
      if (!store.configLoadError) clearNotice('settings')
    },

    // The reason why the expert pattern is refused, or '' (also when the
    // pattern is not in use).
    async checkRegex() {
      const c = store.config
      const pattern = c.smartRenamingRegex ?? ''
      if (!c.enableSmartRenaming || c.smartRenamingMode !== 'expert' || pattern === '') {
        model.regexProblem = ''
        return ''
      }
      try {
        const problem = await app.CheckRegex(pattern)
        // The field may have changed while the answer was under way.
        if ((store.config.smartRenamingRegex ?? '') === pattern) model.regexProblem = problem ?? ''
      } catch (err) {
        console.error('Regex-Prüfung fehlgeschlagen:', err)
        model.regexProblem = ''
      }
      return model.regexProblem
    },

    showPanel(panel) {
      model.panel = panel
      if (panel === 'service') model.refreshService()
    },

    async switchConfigMode(mode) {
      try {
        await app.SwitchConfigMode(mode)
        model.configStatus.activeMode = mode
        await store.loadConfig()
        store.addLog('Konfigurationsmodus erfolgreich gewechselt.', 'success')
      } catch (err) {
        store.addLog(`Fehler beim Wechseln der Konfiguration: ${errorText(err)}`, 'error')
      }
    },

    async exportConfig() {
      try {
        await app.ExportConfig()
        store.addLog('Konfiguration erfolgreich exportiert.', 'success')
      } catch (err) {
        if (!isCancelled(err)) store.addLog(`Fehler beim Exportieren: ${errorText(err)}`, 'error')
      }
    },

    async importConfig() {
      try {
        const config = await app.ImportConfig()
        if (config) {
          store.takeLoadedConfig(config)
          store.addLog('Konfiguration erfolgreich importiert.', 'success')
        }
      } catch (err) {
        if (!isCancelled(err)) store.addLog(`Fehler beim Importieren: ${errorText(err)}`, 'error')
      }
    },

    addTray() {
      if (!Array.isArray(store.config.trays)) store.config.trays = []
      store.config.trays.push(newTray(store.config.trays))
    },

    deleteTray(tray) {
      store.config.trays = store.config.trays.filter((t) => t !== tray)
      if (model.trayPreview === tray) model.trayPreview = null
    },

    async chooseTrayFolder(tray) {
      try {
        const path = await app.BrowseFolderTitled(trayFolderTitle(tray))
        if (path) tray.path = path
      } catch (err) {
        console.error('Ordnerauswahl fehlgeschlagen:', err)
      }
    },

    async checkForUpdates() {
      model.update.checking = true
      let message = ''
      try {
        const info = await app.CheckForUpdates()
        if (info?.needs_update === true) showUpdate(info, model.version)
        else message = 'Sie nutzen bereits die aktuellste Version!'
      } catch {
        message = 'Fehler bei der Update-Prüfung.'
      } finally {
        model.update.checking = false
      }
      if (!message) return
      model.update.message = message
      await wait(UPDATE_MESSAGE_MS)
      // A newer check may have put up its own message meanwhile.
      if (model.update.message === message) model.update.message = ''
    },

    async openManual() {
      try {
        await openLink(MANUAL_URL)
      } catch (err) {
        notify('settings-manual', `Die Online-Anleitung lässt sich nicht öffnen (${MANUAL_URL}): ${errorText(err)}`)
      }
    },

    async refreshService() {
      try {
        const status = await app.GetServiceStatus()
        model.service.status = status
        if (INSTALLED.includes(status)) model.service.startType = await app.GetServiceStartType()
      } catch {
        model.service.status = STATUS_FAILED
      }
    },

    // Runs one service action with every service button disabled; a
    // success is followed by a status refresh a little later, whether or
    // not the dialog is still open.
    async runService(call, success, failurePrefix) {
      model.service.busy = true
      try {
        await call()
        store.addLog(success, 'success')
        wait(SERVICE_REFRESH_MS).then(() => model.refreshService())
      } catch (err) {
        store.addLog(failurePrefix + errorText(err), 'error')
      } finally {
        model.service.busy = false
      }
    },

    serviceAction(kind) {
      const [operation, success, failure] = SERVICE_ACTIONS[kind]
      return model.runService(() => app[operation](), success, failure)
    },

    async showRegistration() {
      try {
        model.service.user = await app.GetCurrentUsername()
      } catch (err) {
        console.error('Benutzername nicht lesbar:', err)
      }
      model.service.formShown = true
    },

    // No password: systemd runs the service as the account without one.
    installService() {
      return model.runService(
        () => app.InstallService(model.service.user.trim(), '', model.service.startType),
        'Dienst installiert.',
        'Fehler bei Dienst-Installation: ',
      )
    },

    async changeStartType() {
      model.service.busy = true
      try {
        await app.ChangeServiceStartType(model.service.startType)
        store.addLog('Dienst-Starttyp erfolgreich geändert.', 'success')
      } catch (err) {
        store.addLog(`Fehler beim Ändern des Starttyps: ${errorText(err)}`, 'error')
      } finally {
        model.service.busy = false
      }
    },

    async openServiceLog() {
      try {
        await app.OpenServiceLog()
      } catch (err) {
        store.addLog(`Konnte Protokoll nicht öffnen: ${errorText(err)}`, 'error')
      }
    },
  })
  return model
}
