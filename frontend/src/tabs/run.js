// What the buttons of the bottom bar do: the single-file run with its
// preview, the duplex merge, the batch run and the watcher toggle.
// `createRunner` takes the store and its collaborators, so tests can script
// the backend.

import { reactive } from 'vue'
import { App, errorText, isCancelled } from '../api/backend.js'
import { inBrowser } from '../shell.js'
import { playProcessingSound } from '../sound.js'
import { analysisMode, joinModes } from './modes.js'

// How a run whose call failed ended.
/** @returns {import('../progress.js').RunOutcome} */
const failedRun = (err) => (isCancelled(err) ? 'cancelled' : 'failed')

// A message box with one OK button; the web view shows it above the window.
export function messageBox(text) {
  window.alert(text)
}

/**
 * @param {object} collaborators
 * @param {ReturnType<typeof import('../store.js').createStore>} collaborators.store
 * @param {import('../api/contract-types').Operations} [collaborators.app]
 * @param {{ start: () => void, end: (outcome?: import('../progress.js').RunOutcome) => void }} collaborators.run
 *   marks the run busy and ends it (with how it ended when its call failed)
 * @param {(store: any) => any} [collaborators.playSound]
 * @param {(text: string, kind?: string, place?: string) => void} collaborators.say a message beside the
 *   bottom bar's buttons (or at `place`): the web view may show no message boxes at all, so the answer to a
 *   button stands next to it
 * @param {() => any} [collaborators.browser]
 * @param {(source: string, chunks?: any[] | null) => any} collaborators.editor opens the visual editor
 */
export function createRunner({
  store,
  app = App,
  run,
  playSound = playProcessingSound,
  say,
  browser = inBrowser,
  editor,
}) {
  // The preview of the last analysis: shown while `visible`, with its chunks
  // and, with smart renaming on, the file names the split will write.
  const preview = reactive({ visible: false, chunks: [], names: [] })

  // A run that failed: a line in the log, and the reason beside the button
  // that started it, where the user looks.
  function failed(step, err) {
    store.addLog(`${step}: ${errorText(err)}`, 'error')
    say(errorText(err))
  }

  async function split(chunks) {
    await app.ExecuteSplit(store.sourceFile, store.config.defaultOutputFolder, chunks)
  }

  // "Verarbeitung Starten".
  async function start() {
    const tab = store.activeTab
    const duplex = tab === 'beidseitig'
    if (!duplex && !store.sourceFile) return store.addLog('Fehler: Kein Quell-Dokument ausgewählt!', 'error')
    if (duplex && (!store.beidseitig.frontPdf || !store.beidseitig.backPdf))
      return store.addLog('Bitte wählen Sie Vorder- und Rückseiten-PDFs aus.', 'error')
    // The tab "Visuell" cuts by hand: its start button opens the editor
    // instead of a text analysis that would offer the scan as one document.
    if (tab === 'visuell') return editor(store.sourceFile)
    if (!store.config.defaultOutputFolder) return store.addLog('Fehler: Kein Ausgabeordner ausgewählt!', 'error')
    if (store.config.playSound === true) playSound(store)
    run.start()
    let outcome
    try {
      if (duplex) {
        store.addLog('Starte Beidseitig-Retter...', 'info')
        const { frontPdf, backPdf } = store.beidseitig
        const merged = await app.MergeDuplex(frontPdf, backPdf, true, store.config.rotateBack === true, '')
        store.addLog(merged?.message ?? merged, 'success')
      } else {
        const c = store.config
        // The run's plan: paths checked, the analysis, and with smart
        // renaming the names read from the pages, settled against the output
        // folder as the split will settle them.
        const plan = await app.PlanRun(store.sourceFile, c.defaultOutputFolder, analysisMode(tab, c), c.splitPagesCount, c.searchWords)
        const chunks = plan?.documents ?? []
        if (c.skipPreview === true) {
          store.addLog('Vorschau wird übersprungen. Trennen gestartet...', 'info')
          await split(chunks)
        } else {
          // The backend plans names when the split will not write numbered
          // parts alone: with smart renaming, or with archive barcodes.
          preview.names = plan?.names ?? []
          preview.chunks = chunks
          preview.visible = true
        }
      }
    } catch (err) {
      outcome = failedRun(err)
      if (outcome === 'cancelled') store.addLog('Abgebrochen', 'warning')
      else failed('Fehler bei Verarbeitung', err)
    } finally {
      run.end(outcome)
    }
  }

  // "Jetzt Trennen" in the preview.
  async function confirmPreview() {
    const chunks = preview.chunks
    preview.visible = false
    run.start()
    let outcome
    try {
      await split(chunks)
    } catch (err) {
      outcome = failedRun(err)
      if (outcome === 'cancelled') store.addLog('Abgebrochen', 'warning')
      else failed('Fehler beim Trennen', err)
    } finally {
      run.end(outcome)
    }
  }

  // "Im Editor korrigieren": the detected documents go to the visual editor,
  // which starts with them cut and their dropped pages marked.
  function correctInEditor() {
    const chunks = preview.chunks
    preview.visible = false
    editor(store.sourceFile, chunks)
  }

  // "Abbrechen", the close button or a click beside the preview.
  function cancelPreview() {
    preview.visible = false
    store.addLog('Vorschau abgebrochen. Es wurden keine Dateien getrennt.', 'info')
  }

  // The checks shared by the batch run and the watcher start.
  function automationReady() {
    if (!store.watcher.inputFolder) {
      say('Bitte wählen Sie zuerst einen Quellordner aus.')
      return false
    }
    if (store.watcher.selectedModes.length === 0) {
      say('Bitte wählen Sie mindestens einen Verarbeitungs-Modus aus.')
      return false
    }
    return true
  }

  // The folder, modes, page count and search words of a batch run or watcher.
  /** @returns {[string, string, number, string]} */
  const automationArgs = () => [
    store.watcher.inputFolder,
    joinModes(store.watcher.selectedModes),
    store.config.splitPagesCount,
    store.config.searchWords,
  ]

  // "Alle jetzt verarbeiten": busy (and cancellable) like a single run; the
  // files' progress comes through the events, the outcome with the report.
  async function processFolder() {
    if (!automationReady()) return
    run.start()
    let outcome
    try {
      await app.ProcessFolder(...automationArgs())
    } catch (err) {
      outcome = failedRun(err)
      if (outcome !== 'cancelled') say(`Fehler: ${errorText(err)}`)
    } finally {
      run.end(outcome)
    }
  }

  // "Überwachung starten" / "Überwachung stoppen".
  async function toggleWatcher() {
    try {
      if (store.watcher.isWatching) {
        await app.StopWatcher()
        store.watcher.isWatching = false
      } else {
        if (!automationReady()) return
        await app.StartWatcher(...automationArgs())
        store.watcher.isWatching = true
      }
    } catch (err) {
      say(`Fehler: ${errorText(err)}`)
    }
  }

  // "Ausgabeordner öffnen" and "Ausgabe öffnen". In a browser there is no
  // desktop to show the folder on, so the answer says where it is.
  async function openOutputFolder(place = 'actions') {
    const folder = store.config.defaultOutputFolder
    if (!folder) return say('Es ist kein Ausgabeordner festgelegt.', 'error', place)
    if (await browser()) return say(`Der Ausgabeordner liegt hier: ${folder}`, 'info', place)
    try {
      await app.OpenOutputFolder(folder)
    } catch (err) {
      say(`Der Ausgabeordner ${folder} lässt sich nicht öffnen: ${errorText(err)}`, 'error', place)
    }
  }

  const openOutputFromWatcherTab = () => openOutputFolder('watcher-output')

  return {
    preview,
    start,
    confirmPreview,
    cancelPreview,
    correctInEditor,
    processFolder,
    toggleWatcher,
    openOutputFolder,
    openOutputFromWatcherTab,
  }
}
