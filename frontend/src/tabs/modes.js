// Which mode text each start sends to the backend. The words are the
// engine's (modeWord refuses one it does not describe).

import { modeWord } from '../api/contract.js'

const AUTO = modeWord('auto')
const TEXT = modeWord('text')
const QR = modeWord('qr')
const STAMP = modeWord('stempel')
const OCR = modeWord('ocr')
const PAGES = modeWord('pages')

// "Verarbeitung Starten" on a single-file tab: the analysis mode of the tab.
export function analysisMode(tabId, config) {
  switch (tabId) {
    case 'seiten':
      return PAGES
    case 'trennseite':
      return config.detectStamp === true ? QR : AUTO
    case 'stempel':
      return STAMP
    case 'ocr':
      return OCR
    default:
      return TEXT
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
  if (config.lastMode === 'stempel') return [STAMP]
  if (config.lastMode === 'ocr') return [OCR]
  return config.detectStamp === true ? [QR] : [AUTO]
}

// The checkboxes of the automation tab.
export const watcherModes = [
  {
    value: TEXT,
    label: 'Trennseite (Text)',
    tip: 'Trennt Dokumente bei Seiten, die einen vordefinierten Text-Marker (z.B. $DEZEDUDUDI$) enthalten.',
  },
  {
    value: QR,
    label: 'Trennseite (QR-Code)',
    tip: 'Sucht per optischer Bildanalyse nach gedruckten QR-Codes und trennt dort die Dokumente.',
  },
  {
    value: STAMP,
    label: 'Stempel-Erkennung',
    tip: 'Identifiziert farbige Stempel oder Barcodes auf Seiten, um neue Dokumente abzugrenzen.',
  },
  {
    value: OCR,
    label: 'Suchwort (OCR)',
    tip: "Sucht nach dynamischen Text-Begriffen (z.B. 'Rechnung') auf der ersten Seite für die automatische Aufteilung.",
  },
]
