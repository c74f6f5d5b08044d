// Writing the edited documents, with the backend's log lines and progress
// shown under the spinner while it runs. The editor opened from the preview
// corrects the preview's plan, and the corrected plan is split as "Jetzt
// Trennen" splits it (trays, names, blank pages, turns); the editor on its
// own, and a correction that a plan cannot hold, is the visual split
// (ExecuteAdvancedVisualSplit). Writing can be cancelled ("Abbrechen"): the
// run stops after the page it is at, and its report (the results view) lists
// what was written by then.

import { reactive, ref } from 'vue'
import { App, errorText, isCancelled } from '../api/backend.js'
import { EventsOn } from '../api/events.js'
import { correctPlan } from './planCorrection.js'

// The documents of a write as its log lines tell them: each written one
// ("Gespeichert: NAME", the visual split adding its sources) and each that
// failed. `files` is { total, written: names, failed }.
export function countDocumentLine(files, line) {
  const saved = /^Gespeichert: (.+?)(?: \(Quellen: \d+\))?$/.exec(line)
  if (saved) files.written.push(saved[1])
  else if (/Fehler beim Erstellen von Part \d+/.test(line)) files.failed += 1
}

// plan(): the preview's documents the editor was opened with, or null;
// removeBlank(): whether the split drops blank pages.
export function useVisualSplitRun({ loadingText, progress, log, plan, removeBlank = () => false, app = App }) {
  const writing = ref(false)
  const cancelling = ref(false)
  // Per document of the write under way (shown when there are several).
  const files = reactive({ total: 0, written: /** @type {string[]} */ ([]), failed: 0 })

  // The documents as a corrected plan, or null for the visual split. A text
  // layer is the visual split's own step; the split of a plan has none.
  function correctedPlan(source, chunks, ocr) {
    const planned = plan()
    if (!planned || ocr) return null
    return correctPlan(planned, chunks, { source, removeBlank: removeBlank() })
  }

  // Resolves when writing has ended, whether it succeeded or not.
  async function write(source, output, chunks, ocr) {
    writing.value = true
    cancelling.value = false
    const corrected = correctedPlan(source, chunks, ocr)
    if (!corrected)
      log(`Erweiterter visueller Schnitt gestartet... Erzeuge ${chunks.length} Dokumente.`, 'info')
    loadingText.value = 'Initialisiere...'
    progress.current = 0
    progress.total = 100
    files.total = corrected ? corrected.length : chunks.length
    files.written = []
    files.failed = 0
    const offLog = EventsOn('process:log', (text) => {
      loadingText.value = text
      countDocumentLine(files, text)
    })
    const offProgress = EventsOn('process:progress', (value) => (progress.current = value))
    try {
      if (corrected) await app.ExecuteSplit(source, output, corrected)
      else await app.ExecuteAdvancedVisualSplit(source, output, chunks, ocr)
    } catch (err) {
      if (isCancelled(err)) log('Speichern abgebrochen.', 'warning')
      else log(`Fehler beim Speichern: ${errorText(err)}`, 'error')
    } finally {
      offLog()
      offProgress()
      writing.value = false
      cancelling.value = false
    }
  }

  // "Abbrechen" under the progress bar while writing.
  async function cancel() {
    if (!writing.value || cancelling.value) return
    cancelling.value = true
    loadingText.value = 'Wird abgebrochen...'
    try {
      await app.CancelRun()
    } catch (err) {
      cancelling.value = false
      log(`Fehler beim Abbrechen: ${errorText(err)}`, 'error')
    }
  }

  return { writing, cancelling, files, write, cancel }
}
