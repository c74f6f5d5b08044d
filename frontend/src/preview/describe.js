// What the preview shows for one chunk of the analysis.

// The last element of a folder path, after the last slash or backslash.
export function folderName(path) {
  return path.split(/[\\/]/).at(-1)
}

// Badge of one page: blank or turned, each removed/corrected or only found.
function pageBadges(page, chunk, config) {
  const badges = []
  if ((chunk.blankPages ?? []).includes(page))
    badges.push(
      config.removeBlankPages === true
        ? { text: 'Leer – entfernt', tone: 'red', tip: 'Leere Seite wird entfernt' }
        : { text: 'Leer – erkannt', tone: 'grey', tip: 'Leere Seite erkannt – Entfernung deaktiviert' },
    )
  const angle = chunk.rotatedPages?.[page]
  if (angle !== undefined)
    badges.push(
      config.correctOrientation === true
        ? { text: `${angle}° – korrigiert`, tone: 'amber', tip: 'Seite rotiert – wird korrigiert' }
        : { text: `${angle}° – erkannt`, tone: 'grey', tip: 'Seite rotiert – Korrektur deaktiviert' },
    )
  return badges
}

const EDGES = { top: 'oben', bottom: 'unten', left: 'links', right: 'rechts' }
const DIVIDERS = { blank: 'leer', dark: 'schwarz', coloured: 'farbig' }

// What split the scan here, as the engine read it: the code, its kind and
// where on the page it stood ("Patch T (unten)", "Code 39 ASN00123 (oben)",
// "Trennblatt (leer)", "Seitenzahl „Seite 1 von 3“"), with its page and any
// note. Empty without a cause (the splits of text, QR codes and search words
// say theirs in the route).
export function causeText(cause) {
  if (!cause?.kind) return ''
  const where = EDGES[cause.where] ? ` (${EDGES[cause.where]})` : ''
  let what
  switch (cause.kind) {
    case 'patch':
      what = `${cause.code}${where}`
      break
    case 'barcode':
      what = `${cause.format ? `${cause.format} ` : ''}${cause.code}${where}`
      break
    case 'divider':
      what = `Trennblatt (${DIVIDERS[cause.code] ?? cause.code})`
      break
    case 'pagenumber':
      what = cause.code ? `Seitenzahl „${cause.code}“` : 'Seitenzahl'
      break
    default:
      what = `${cause.kind}: ${cause.code}`
  }
  const page = cause.page ? `, Seite ${cause.page}` : ''
  return `${what}${page}${cause.note ? ` – ${cause.note}` : ''}`
}

// A split found by page numbers is a guess from the text: the user checks it.
export const needsCheck = (chunk) => chunk.cause?.kind === 'pagenumber'

// One chunk at position u as the preview lists it. `name` is the file name
// the split will write it under when the backend planned one (smart
// renaming); without it the label is the part ending of the default name.
export function describeChunk(chunk, u, config, name = '') {
  const separatorOnly = chunk.startPage > chunk.endPage
  const pages = []
  if (!separatorOnly)
    for (let p = chunk.startPage; p <= chunk.endPage; p++) pages.push({ page: p, badges: pageBadges(p, chunk, config) })
  return {
    separatorOnly,
    title: `Neues Dokument ${u + 1}${chunk.reason ? ` (${chunk.reason})` : ''}`,
    label: separatorOnly ? 'Trennseite' : name || `_part${u + 1}`,
    route: chunk.route ? `Erkennung: ${chunk.route}` : '',
    tray: chunk.targetFolder ? `Ablage: ${folderName(chunk.targetFolder)}` : '',
    cause: causeText(chunk.cause),
    check: needsCheck(chunk),
    pages,
  }
}

// The documents of a preview (described chunks, each with its position u) in
// groups by tray, in the order each tray first comes, with the documents
// that go to no tray as a group of their own; separator pages stay with the
// group of the document before them. One group without a heading when no
// document has a tray.
export function groupByTray(documents) {
  if (!documents.some((d) => d.tray)) return [{ tray: '', heading: '', documents }]
  const groups = new Map()
  let last = ''
  for (const d of documents) {
    const tray = d.separatorOnly ? last : d.tray
    last = tray
    if (!groups.has(tray)) groups.set(tray, [])
    groups.get(tray).push(d)
  }
  return [...groups].map(([tray, docs]) => {
    const n = docs.filter((d) => !d.separatorOnly).length
    return { tray, heading: `${tray || 'Ohne Ablage'} – ${documentsText(n)}`, documents: docs }
  })
}

// "1 Dokument", "12 Dokumente".
export const documentsText = (n) => `${n} ${n === 1 ? 'Dokument' : 'Dokumente'}`
