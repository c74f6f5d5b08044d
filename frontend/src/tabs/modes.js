// Which mode text each start sends to the backend.

// "Verarbeitung Starten" on a single-file tab: the analysis mode of the tab.
export function analysisMode(tabId, config) {
  switch (tabId) {
    case 'seiten':
      return 'pages'
    case 'trennseite':
      return config.detectStamp === true ? 'qr' : 'auto'
    case 'stempel':
      return 'stempel'
    case 'ocr':
      return 'ocr'
    default:
      return 'text'
  }
}

// Batch run and watcher: the ticked modes in the order they were ticked.
export function joinModes(modes) {
  return modes.join(',')
}

// A ticked box appends its value, an unticked box removes it; values no box
// shows ("auto", or restored from the settings) stay where they are.
export function toggleMode(modes, value, ticked) {
  const rest = modes.filter((m) => m !== value)
  return ticked ? [...rest, value] : rest
}

// The modes the automation tab starts with when none are chosen.
export function initialWatcherModes(config) {
  if (config.lastMode === 'stempel') return ['stempel']
  if (config.lastMode === 'ocr') return ['ocr']
  return config.detectStamp === true ? ['qr'] : ['auto']
}

// The checkboxes of the automation tab.
export const watcherModes = [
  {
    value: 'text',
    label: 'Trennseite (Text)',
    tip: 'Trennt Dokumente bei Seiten, die einen vordefinierten Text-Marker (z.B. $DEZEDUDUDI$) enthalten.',
  },
  {
    value: 'qr',
    label: 'Trennseite (QR-Code)',
    tip: 'Sucht per optischer Bildanalyse nach gedruckten QR-Codes und trennt dort die Dokumente.',
  },
  {
    value: 'stempel',
    label: 'Stempel-Erkennung',
    tip: 'Identifiziert farbige Stempel oder Barcodes auf Seiten, um neue Dokumente abzugrenzen.',
  },
  {
    value: 'ocr',
    label: 'Suchwort (OCR)',
    tip: "Sucht nach dynamischen Text-Begriffen (z.B. 'Rechnung') auf der ersten Seite für die automatische Aufteilung.",
  },
]
