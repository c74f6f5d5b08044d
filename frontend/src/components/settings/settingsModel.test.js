import { describe, expect, it, vi } from 'vitest'
import { createStore, uiDefaultConfig } from '../../store.js'
import { fakeApp } from '../../testing.js'
import { BackendError } from '../../api/backend.js'
import { createNotices } from '../../notices.js'
import { createSettingsModel, newTray, serviceOffers, serviceStatusView } from './settingsModel.js'

// A timer the test releases by hand: `wait` records the delay and returns a
// promise that settles on `release()`.
function manualTimer() {
  const pending = []
  return {
    delays: () => pending.map((p) => p.ms),
    wait: (ms) => new Promise((resolve) => pending.push({ ms, resolve })),
    async release() {
      for (const p of pending.splice(0)) p.resolve()
      await new Promise((r) => setTimeout(r, 0))
    },
  }
}

function setup(answers, options) {
  const { app, calls } = fakeApp(answers)
  const store = createStore(app)
  const model = createSettingsModel(store, app, options)
  const lines = () => store.logs.map((l) => [l.msg, l.type])
  return { app, calls, store, model, lines }
}

const names = (calls) => calls.map((c) => c[0])

describe('trays', () => {
  it.each([
    [[], 1],
    [[1, 3], 4],
    [[7, 2], 8],
  ])('ids %j: the new tray gets id %i', (ids, id) => {
    expect(newTray(ids.map((i) => ({ id: i })))).toEqual({ id, name: `Ablage ${id}`, path: '', enabled: true })
  })

  it('adds, deletes and reuses only the largest id', () => {
    const { store, model } = setup()
    model.addTray()
    model.addTray()
    model.addTray()
    model.deleteTray(store.config.trays[1])
    model.addTray()
    expect(store.config.trays.map((t) => [t.id, t.name])).toEqual([
      [1, 'Ablage 1'],
      [3, 'Ablage 3'],
      [4, 'Ablage 4'],
    ])
    model.deleteTray(store.config.trays[2])
    model.addTray()
    expect(store.config.trays.map((t) => t.id)).toEqual([1, 3, 4])
  })

  it('stores a chosen folder, keeps the path when the dialog is cancelled; the dialog names the tray', async () => {
    const answers = { BrowseFolderTitled: '/ablage/post' }
    const { model, calls } = setup(answers)
    const tray = { ...newTray([]), name: 'Post' }
    await model.chooseTrayFolder(tray)
    expect(tray.path).toBe('/ablage/post')
    answers.BrowseFolderTitled = ''
    tray.name = ' '
    await model.chooseTrayFolder(tray)
    expect(tray.path).toBe('/ablage/post')
    expect(calls.filter((c) => c[0] === 'BrowseFolderTitled')).toEqual([
      ['BrowseFolderTitled', 'Wählen Sie den Zielordner für Ablage 1 (Post) aus'],
      ['BrowseFolderTitled', 'Wählen Sie den Zielordner für Ablage 1 aus'],
    ])
  })
})

describe('export, import and the configuration source', () => {
  it.each([
    ['ExportConfig', null, [['Konfiguration erfolgreich exportiert.', 'success']]],
    ['ExportConfig', new BackendError('Abgebrochen', 'cancelled'), []],
    // The kind decides, not the text: a failure that merely reads like a cancel is shown.
    ['ExportConfig', new BackendError('Abgebrochen', 'access'), [['Fehler beim Exportieren: Abgebrochen', 'error']]],
    ['ExportConfig', new Error('Fehler beim Schreiben der Datei: voll'), [['Fehler beim Exportieren: Fehler beim Schreiben der Datei: voll', 'error']]],
    ['ImportConfig', new BackendError('Abgebrochen', 'cancelled'), []],
    ['ImportConfig', new Error('Fehler beim Lesen der Datei: weg'), [['Fehler beim Importieren: Fehler beim Lesen der Datei: weg', 'error']]],
  ])('%s answering %s', async (operation, answer, expected) => {
    const { model, lines } = setup({ [operation]: answer })
    await (operation === 'ExportConfig' ? model.exportConfig() : model.importConfig())
    expect(lines()).toEqual(expected)
  })

  it('an imported record replaces the settings unchanged; tab and watcher stay', async () => {
    const imported = { ...uiDefaultConfig(), theme: 'dark', lastMode: 'seiten', serviceWatchFolder: '/neu' }
    const { store, model, lines } = setup({ ImportConfig: imported })
    store.activeTab = 'ocr'
    await model.importConfig()
    expect(store.config).toEqual(imported)
    expect(store.activeTab).toBe('ocr')
    expect(store.watcher.inputFolder).toBe('')
    expect(lines()).toEqual([['Konfiguration erfolgreich importiert.', 'success']])
  })

  it('switching the source records the mode and reloads the settings from it', async () => {
    const central = { ...uiDefaultConfig(), lastMode: 'watcher', theme: 'dark' }
    const { store, model, calls, lines } = setup({
      SwitchConfigMode: null,
      IsFirstStart: false,
      LoadConfig: central,
      GetImportLogs: [],
    })
    await model.switchConfigMode('central')
    expect(calls[0]).toEqual(['SwitchConfigMode', 'central'])
    expect(model.configStatus.activeMode).toBe('central')
    expect(store.config.theme).toBe('dark')
    expect(store.activeTab).toBe('watcher')
    expect(lines()).toEqual([['Konfigurationsmodus erfolgreich gewechselt.', 'success']])
  })

  it('a failed switch keeps the mode and says why', async () => {
    const { model, calls, lines } = setup({ SwitchConfigMode: new Error('Fehler beim Schreiben: gesperrt') })
    await model.switchConfigMode('central')
    expect(model.configStatus.activeMode).toBe('individual')
    expect(names(calls)).toEqual(['SwitchConfigMode'])
    expect(lines()).toEqual([['Fehler beim Wechseln der Konfiguration: Fehler beim Schreiben: gesperrt', 'error']])
  })
})

describe('opening and closing', () => {
  it('asks version, source and system one after the other; a failure skips the rest', async () => {
    const ok = setup({
      GetAppVersion: '3.0.4',
      GetConfigStatus: { centralExists: true, individualExists: false, activeMode: 'central' },
      GetOS: 'linux',
    })
    await ok.model.init()
    expect(names(ok.calls)).toEqual(['GetAppVersion', 'GetConfigStatus', 'GetOS'])
    expect([ok.model.version, ok.model.configStatus.activeMode, ok.model.hasServicePanel]).toEqual(['3.0.4', 'central', true])

    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const failing = setup({ GetAppVersion: '3.0.4', GetConfigStatus: new Error('kaputt'), GetOS: 'linux' })
    await failing.model.init()
    expect(names(failing.calls)).toEqual(['GetAppVersion', 'GetConfigStatus'])
    expect(failing.model.os).toBe('windows')
    expect(failing.store.logs).toEqual([])
    error.mockRestore()
  })

  it('closing saves the edited setting alone and hides the dialog', async () => {
    const { store, model, calls } = setup({ SaveConfig: null })
    store.takeLoadedConfig(uiDefaultConfig())
    store.showSettings = true
    store.config.fileConflictMode = 'skip'
    await model.close()
    expect(store.showSettings).toBe(false)
    expect(calls).toEqual([['SaveConfig', { fileConflictMode: 'skip' }]])
  })

  it('while the settings could not be loaded, saving keeps the dialog open with the reason and writes nothing', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const failing = new Error('Fehler beim Parsen der Konfigurationsdatei: ungültiges JSON')
    const board = createNotices()
    const { store, model, calls } = setup({ IsFirstStart: false, LoadConfig: failing, SaveConfig: null }, { notices: board })
    const { notices } = board
    await store.loadConfig()
    store.showSettings = true
    store.config.fileConflictMode = 'skip'
    expect(await model.close({ saving: true })).toBe(false)
    expect(store.showSettings).toBe(true)
    expect(notices.settings.text).toContain('Änderungen werden nicht gespeichert')
    expect(notices.settings.text).toContain(failing.message)
    // Escape or the close button still close it, without saving.
    expect(await model.close()).toBe(true)
    expect(store.showSettings).toBe(false)
    expect(names(calls)).toEqual(['IsFirstStart', 'LoadConfig'])
    error.mockRestore()
  })

  it('an expert pattern RE2 refuses keeps the dialog open on its panel, unsaved, with the reason', async () => {
    const problem = "Ungültiger regulärer Ausdruck: fehlende schließende Klammer ')' bei: Nr (\\d+"
    const answers = { SaveConfig: null, CheckRegex: (p) => (p.includes('(') && !p.includes(')') ? problem : '') }
    const { store, model, calls } = setup(answers)
    store.takeLoadedConfig(uiDefaultConfig())
    Object.assign(store.config, { enableSmartRenaming: true, smartRenamingMode: 'expert', smartRenamingRegex: 'Nr (\\d+' })
    store.showSettings = true
    expect(await model.close()).toBe(false)
    expect([store.showSettings, model.panel, model.regexProblem]).toEqual([true, 'renaming', problem])
    expect(names(calls)).toEqual(['CheckRegex'])

    store.config.smartRenamingRegex = 'Nr (\\d+)'
    expect(await model.close()).toBe(true)
    expect([store.showSettings, model.regexProblem]).toEqual([false, ''])
    expect(names(calls)).toEqual(['CheckRegex', 'CheckRegex', 'SaveConfig'])

    // Not checked while the simple mode is used: the pattern is not in force.
    store.config.smartRenamingMode = 'auto'
    store.config.smartRenamingRegex = '('
    expect(await model.close()).toBe(true)
    expect(names(calls).filter((n) => n === 'CheckRegex')).toHaveLength(2)
  })
})

describe('update check', () => {
  it('opens the notice for a newer release', async () => {
    const info = { version: '3.1.0', needs_update: true, download_url: 'https://example.org/dl' }
    const showUpdate = vi.fn()
    const { model } = setup({ CheckForUpdates: info }, { showUpdate })
    model.version = '3.0.4'
    await model.checkForUpdates()
    expect(showUpdate).toHaveBeenCalledWith(info, '3.0.4')
    expect(model.update).toEqual({ checking: false, message: '' })
  })

  it.each([
    [{ version: '3.0.4', needs_update: false }, 'Sie nutzen bereits die aktuellste Version!'],
    [new Error('unerwarteter Statuscode: 404'), 'Fehler bei der Update-Prüfung.'],
  ])('answer %s shows "%s" for 4 seconds', async (answer, message) => {
    const timer = manualTimer()
    const showUpdate = vi.fn()
    const { model } = setup({ CheckForUpdates: answer }, { wait: timer.wait, showUpdate })
    const done = model.checkForUpdates()
    await vi.waitFor(() => expect(model.update.message).toBe(message))
    expect(model.update.checking).toBe(false)
    expect(timer.delays()).toEqual([4000])
    await timer.release()
    await done
    expect(model.update.message).toBe('')
    expect(showUpdate).not.toHaveBeenCalled()
  })
})

describe('service', () => {
  it.each([
    ['NotInstalled', false, ['register']],
    ['Unknown', false, ['register']],
    ['Fehler', true, ['form']],
    ['Running', false, ['uninstall', 'stop', 'changeStartType']],
    ['Stopped', true, ['uninstall', 'start', 'changeStartType']],
  ])('status %s (form %s) offers %j', (status, formShown, offered) => {
    const offers = serviceOffers(status, formShown)
    expect(Object.keys(offers).filter((k) => offers[k])).toEqual(offered)
  })

  it.each([
    ['Running', 'Läuft', 'success'],
    ['Stopped', 'Gestoppt', 'warning'],
    ['NotInstalled', 'Nicht Installiert', 'error'],
    ['StartPending', 'StartPending', 'error'],
  ])('status %s reads %s', (status, text, tone) => {
    expect(serviceStatusView(status)).toEqual({ text, tone })
  })

  it('refreshing reads the start type only of an installed service; a failure is "Fehler"', async () => {
    const answers = { GetServiceStatus: 'Stopped', GetServiceStartType: 'manual' }
    const { model, calls } = setup(answers)
    await model.refreshService()
    expect([model.service.status, model.service.startType]).toEqual(['Stopped', 'manual'])
    answers.GetServiceStatus = 'NotInstalled'
    await model.refreshService()
    expect(names(calls)).toEqual(['GetServiceStatus', 'GetServiceStartType', 'GetServiceStatus'])
    answers.GetServiceStatus = new Error('systemctl fehlt')
    await model.refreshService()
    expect(model.service.status).toBe('Fehler')
  })

  it('registers with the user name only, disables the buttons meanwhile and refreshes 2 s later', async () => {
    const timer = manualTimer()
    let busyDuringCall
    const { model, calls, lines } = setup(
      {
        GetCurrentUsername: 'anna',
        InstallService: () => {
          busyDuringCall = model.service.busy
        },
        GetServiceStatus: 'Stopped',
        GetServiceStartType: 'auto_delayed',
      },
      { wait: timer.wait },
    )
    model.service.status = 'NotInstalled'
    await model.showRegistration()
    expect(model.service).toMatchObject({ formShown: true, user: 'anna' })
    model.service.startType = 'manual'
    await model.installService()
    expect(calls.find((c) => c[0] === 'InstallService')).toEqual(['InstallService', 'anna', '', 'manual'])
    expect(busyDuringCall).toBe(true)
    expect(model.service.busy).toBe(false)
    expect(lines()).toEqual([['Dienst installiert.', 'success']])
    expect(timer.delays()).toEqual([2000])
    expect(names(calls)).not.toContain('GetServiceStatus')
    await timer.release()
    expect(model.service.status).toBe('Stopped')
    expect(serviceOffers(model.service.status, model.service.formShown).form).toBe(false)
  })

  it.each([
    ['uninstall', 'UninstallService', 'Dienst deinstalliert.', 'Fehler bei Dienst-Deinstallation: '],
    ['start', 'StartService', 'Dienst gestartet.', 'Fehler bei Dienst-Start: '],
    ['stop', 'StopService', 'Dienst gestoppt.', 'Fehler bei Dienst-Stopp: '],
  ])('%s: success and failure lines', async (kind, operation, success, failure) => {
    const timer = manualTimer()
    const answers = { [operation]: null }
    const { model, lines } = setup(answers, { wait: timer.wait })
    await model.serviceAction(kind)
    answers[operation] = new Error('vom Benutzer abgebrochen')
    await model.serviceAction(kind)
    expect(lines()).toEqual([
      [success, 'success'],
      [failure + 'vom Benutzer abgebrochen', 'error'],
    ])
    expect(timer.delays()).toEqual([2000])
  })

  it('start type change and service log failures are logged with their prefix', async () => {
    const { model, calls, lines } = setup({
      ChangeServiceStartType: new Error('nicht erlaubt'),
      OpenServiceLog: new Error('keine Datei'),
    })
    model.service.startType = 'disabled'
    await model.changeStartType()
    await model.openServiceLog()
    expect(calls[0]).toEqual(['ChangeServiceStartType', 'disabled'])
    expect(lines()).toEqual([
      ['Fehler beim Ändern des Starttyps: nicht erlaubt', 'error'],
      ['Konnte Protokoll nicht öffnen: keine Datei', 'error'],
    ])
  })
})
