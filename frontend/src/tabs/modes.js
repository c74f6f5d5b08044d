// Which mode text each start sends to the backend. The words are the
// engine's (modeWord refuses one it does not describe).

import { modeWord } from '../api/contract.js'

const AUTO = modeWord('auto')
const TEXT = modeWord('text')
const QR = modeWord('qr')
const STAMP = modeWord('stempel')
const OCR = modeWord('ocr')
const PAGES = modeWord('pages')
const PATCH = modeWord('patch')
const BARCODE = modeWord('barcode')
const DIVIDER = modeWord('divider')
const PAGE_NUMBERS = modeWord('pagenumbers')

// The separator kinds a single-file tab may add to its own mode.
const SEPARATOR_KINDS = [PATCH, BARCODE, DIVIDER, PAGE_NUMBERS]
// The tabs that add them; "pages" stands alone.
const KIND_TABS = ['trennseite', 'stempel', 'ocr']

function tabMode(tabId, config) {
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

// The separator kinds chosen in the settings text `separatorKinds`, in the
// order of the kinds; unknown words are left out.
export function chosenKinds(config) {
  const words = String(config.separatorKinds ?? '')
    .split(',')
    .map((w) => w.trim())
  return SEPARATOR_KINDS.filter((k) => words.includes(k))
}

// The settings text after ticking or unticking one kind.
export function toggleKind(config, kind, ticked) {
  const rest = chosenKinds(config).filter((k) => k !== kind)
  return SEPARATOR_KINDS.filter((k) => (ticked ? [...rest, kind] : rest).includes(k)).join(',')
}

// "Verarbeitung Starten" on a single-file tab: the analysis mode of the tab,
// followed by the separator kinds chosen (Trennseite, Stempel, Suchwort).
export function analysisMode(tabId, config) {
  const own = tabMode(tabId, config)
  const kinds = KIND_TABS.includes(tabId) ? chosenKinds(config) : []
  return [own, ...kinds].join(',')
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
  {
    value: PATCH,
    label: 'Trennblatt (Patch-Code)',
    tip:
      'Erkennt Kodak-Patch-Codes (z.B. Patch T oder Patch 2) auf Trennblättern, wie Produktionsscanner sie lesen. Das Trennblatt wird entfernt. Welche Codes trennen, legen Sie in den Einstellungen fest (patchSeparators).',
  },
  {
    value: BARCODE,
    label: 'Barcode (Trennblatt oder Aufkleber)',
    tip:
      'Liest Strichcodes (Code 39, Code 128, ITF, EAN/UPC, Codabar). Ein Barcode mit einem Trenntext (z.B. PATCHT) ist ein Trennblatt und wird entfernt; ein Barcode, der zum Muster passt (z.B. ASN\\d+), beginnt ein neues Dokument und die Seite bleibt. Andere Barcodes (Zahlscheine, Paketaufkleber, Artikelnummern) trennen nie.',
  },
  {
    value: DIVIDER,
    label: 'Trennblatt ohne Aufdruck',
    tip:
      'Trennt an leeren, schwarzen oder farbigen Blättern (Einstellung dividerPages); das Blatt wird entfernt. Beidseitig gescannt (Einstellung dividerDuplex): Ein leeres Blatt trennt nur, wenn Vorder- und Rückseite leer sind; eine einzelne leere Rückseite trennt nie.',
  },
  {
    value: PAGE_NUMBERS,
    label: 'Seitenzahlen',
    tip:
      'Ohne Trennblätter: Ein neues Dokument beginnt bei „Seite 1 von 3“, „Seite 1/3“, „Blatt 1“, „Page 1 of 3“, „1/3“ oder „- 1 -“, und nach „Seite 3 von 3“. Seiten ohne Seitenzahl gehören zur Seite davor. Prüfen Sie die so gefundenen Trennungen in der Vorschau.',
  },
]

// The separator kinds as the single-file tabs offer them, with the texts of
// the automation tab's boxes.
export const separatorKindOptions = SEPARATOR_KINDS.map((k) => {
  const m = watcherModes.find((w) => w.value === k)
  if (!m) throw new Error(`Trennart ohne Beschriftung: ${k}`)
  return m
})
