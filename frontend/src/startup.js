// What the UI does when the page is first shown.

export const UPDATE_CHECK_DELAY_MS = 3000

export function addWelcomeLines(store) {
  store.addLog('Willkommen bei PDF-Zerlino', 'info')
  store.addLog('PDF-Zerlino erfolgreich gestartet. Bereit.', 'success')
}

// The PDF the program was started with ("Öffnen mit" of a file manager):
// the page address carries it as ?file=.
export function startFileFromAddress(search = globalThis.location?.search ?? '') {
  return new URLSearchParams(search).get('file') ?? ''
}

// A page loaded again while the hot folder is watched shows that watcher
// (the status and the toggle), not a stopped one.
async function showRunningWatcher(store, app) {
  try {
    if (await app.WatchedFolder()) store.watcher.isWatching = true
  } catch (err) {
    console.warn('Zustand der Überwachung nicht lesbar:', err)
  }
}

// dialogs: where the program's version and an update notice go.
export async function startUp(
  store,
  app,
  { dialogs, wait = (ms) => new Promise((r) => setTimeout(r, ms)), file = startFileFromAddress() },
) {
  await store.loadConfig()
  if (file) {
    // Shown on the tab "Trennseite" with the file chosen; lastMode stays as saved.
    store.sourceFile = file
    store.activeTab = 'trennseite'
  }
  if (!store.showImportModal) addWelcomeLines(store)
  await showRunningWatcher(store, app)
  try {
    dialogs.appVersion = await app.GetAppVersion()
  } catch (err) {
    console.error('Programmversion nicht lesbar:', err)
  }
  if (store.config.checkForUpdatesOnStart === true) {
    await wait(UPDATE_CHECK_DELAY_MS)
    try {
      const info = await app.CheckForUpdates()
      if (info?.needs_update === true) dialogs.update = info
    } catch (err) {
      console.warn('Update-Prüfung fehlgeschlagen:', err)
    }
  }
}

// The answer to the legacy-import question: "Ja" imports, "Nein" loads the
// normal settings; either way the welcome lines follow.
export async function answerImportQuestion(store, importOld) {
  if (importOld) await store.importLegacySettings()
  else await store.skipImport()
  addWelcomeLines(store)
}
