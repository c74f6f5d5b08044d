// Writing the edited documents: ExecuteAdvancedVisualSplit, with the
// backend's log lines and progress shown under the spinner while it runs.

import { ref } from 'vue'
import { App, errorText } from '../api/backend.js'
import { EventsOn } from '../api/events.js'

export function useVisualSplitRun({ loadingText, progress, log }) {
  const writing = ref(false)

  // Resolves when writing has ended, whether it succeeded or not.
  async function write(source, output, chunks, ocr) {
    writing.value = true
    log(`Erweiterter visueller Schnitt gestartet... Erzeuge ${chunks.length} Dokumente.`, 'info')
    loadingText.value = 'Initialisiere...'
    progress.current = 0
    progress.total = 100
    const offLog = EventsOn('process:log', (text) => (loadingText.value = text))
    const offProgress = EventsOn('process:progress', (value) => (progress.current = value))
    try {
      await App.ExecuteAdvancedVisualSplit(source, output, chunks, ocr)
    } catch (err) {
      log(`Fehler beim Speichern: ${errorText(err)}`, 'error')
    } finally {
      offLog()
      offProgress()
      writing.value = false
    }
  }

  return { writing, write }
}
