// What a drag carries and where a drop goes, without the page around it.
//
// A browser hands the page File objects that have no place on disk, so a
// dropped file is used only through its path: the file:// URIs of the drag's
// text/uri-list (a browser gets them from a file manager on the same
// machine), or in the program's window the paths the window read from the
// drag itself. The bytes of a dropped file are never read or sent anywhere.

// The path fields that take a drop: what they take and their name in texts.
export const DROP_FIELDS = {
  file: { wants: 'pdf', name: 'Quelldatei' },
  folder: { wants: 'folder', name: 'Ausgabeordner' },
  watcherFolder: { wants: 'folder', name: 'Quellordner' },
  frontPdf: { wants: 'pdf', name: 'Vorderseiten-PDF' },
  backPdf: { wants: 'pdf', name: 'Rückseiten-PDF' },
}

// The two sides of the duplex merge: two PDFs dropped on either at once
// become both, the first the front side, the second the back side.
export const DUPLEX_SIDES = ['frontPdf', 'backPdf']

export const MESSAGES = {
  onlyOne: { pdf: 'Bitte nur eine PDF-Datei ablegen.', folder: 'Bitte nur einen Ordner ablegen.' },
  atMostTwo: 'Bitte nur eine PDF-Datei ablegen, oder zwei: zuerst die Vorderseiten, dann die Rückseiten.',
  noPathBrowser:
    'Der Browser nennt den Speicherort dieser Datei nicht. Bitte wählen Sie sie mit „Durchsuchen“ aus ' +
    'oder ziehen Sie sie direkt aus dem Dateimanager hierher.',
  noPathWindow:
    'Diese Datei liegt nicht im lokalen Dateisystem. Bitte speichern Sie sie zuerst und wählen Sie sie ' +
    'dann mit „Durchsuchen“ aus.',
  notLocal: 'Es lassen sich nur Dateien und Ordner dieses Rechners ablegen.',
}

// The local path of a file:// URI, or null for any other URI, a file on
// another host, or one whose decoding would hide a NUL or a slash.
export function pathFromFileUri(uri) {
  let url
  try {
    url = new URL(String(uri).trim())
  } catch {
    return null
  }
  if (url.protocol !== 'file:') return null
  if (url.hostname !== '' && url.hostname.toLowerCase() !== 'localhost') return null
  if (/%00|%2f/i.test(url.pathname)) return null
  try {
    const path = decodeURIComponent(url.pathname)
    return path.startsWith('/') ? path : null
  } catch {
    return null // a broken escape such as "%E4" alone
  }
}

// The URIs of a text/uri-list: one a line, "#" lines are comments.
export function urisFromList(text) {
  return String(text ?? '')
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l && !l.startsWith('#'))
}

// While a drag is under way the page sees only the kinds of its data.
export function dragCarriesFiles(types) {
  const list = Array.from(types ?? [])
  return list.includes('Files') || list.includes('text/uri-list')
}

// What a drop holds: { paths, refused, bytesOnly }. `paths` are the local
// paths of its file:// URIs, `refused` counts other URIs, `bytesOnly` is a
// drop of files that came without any URI.
export function readDrop(dataTransfer) {
  const types = Array.from(dataTransfer?.types ?? [])
  const uris = types.includes('text/uri-list') ? urisFromList(dataTransfer.getData('text/uri-list')) : []
  const paths = []
  let refused = 0
  for (const uri of uris) {
    const path = pathFromFileUri(uri)
    if (path) paths.push(path)
    else refused++
  }
  const bytesOnly = uris.length === 0 && (types.includes('Files') || (dataTransfer?.files?.length ?? 0) > 0)
  return { paths, refused, bytesOnly }
}

// The field a drop anywhere on the page fills: the input of the open tab.
// In "Beidseitig" that is the first empty side, else the front side.
export function pageDropField(activeTab, duplex = {}) {
  if (activeTab === 'watcher') return 'watcherFolder'
  if (activeTab === 'beidseitig') return duplex.frontPdf && !duplex.backPdf ? 'backPdf' : 'frontPdf'
  return 'file'
}

const PAIR_HINT = 'Zwei PDF-Dateien auf einmal: die erste wird die Vorderseiten-PDF, die zweite die Rückseiten-PDF.'

// The line the page shows while files are dragged over it.
export function dropHint(field, tabLabel) {
  if (field === 'watcherFolder') return 'Ordner hier ablegen: Er wird der Quellordner der Automatisierung.'
  if (DUPLEX_SIDES.includes(field))
    return `PDF-Datei hier ablegen: Sie wird als ${DROP_FIELDS[field].name} übernommen. ${PAIR_HINT}`
  return `PDF-Datei hier ablegen: Sie wird die Quelldatei für „${tabLabel}“.`
}

// The line shown while files are dragged over the field `field` itself.
export function fieldHint(field) {
  const { wants, name } = DROP_FIELDS[field]
  if (wants === 'folder') return `Ordner ablegen: Er wird als ${name} übernommen.`
  const one = `PDF-Datei ablegen: Sie wird als ${name} übernommen.`
  return DUPLEX_SIDES.includes(field) ? `${one} ${PAIR_HINT}` : one
}

const fileName = (path) => path.slice(path.lastIndexOf('/') + 1)

// What the duplex tab says after two files were taken: which became which.
export function pairNote({ frontPdf, backPdf }) {
  return `Zwei Dateien übernommen: „${fileName(frontPdf)}“ als Vorderseiten-PDF, „${fileName(backPdf)}“ als Rückseiten-PDF.`
}

// What a drop on `field` sets, checked by the program: { path } for the
// field; { pair: { frontPdf, backPdf } } for two PDFs dropped on a side of
// the duplex merge, in the order the drop gave them; or { message } in German,
// with the `field` to show it beside when it is not the one dropped on. `drop`
// is what readDrop gave (with the window's paths merged in);
// `checkPath(path, wants)` answers empty when the path fits, else the problem.
export async function resolveDrop(drop, field, { inBrowser, checkPath }) {
  const wants = DROP_FIELDS[field].wants
  if (drop.paths.length === 0) {
    if (drop.refused > 0) return { message: MESSAGES.notLocal }
    return { message: inBrowser ? MESSAGES.noPathBrowser : MESSAGES.noPathWindow }
  }
  if (DUPLEX_SIDES.includes(field) && drop.paths.length === 2) {
    const pair = { frontPdf: '', backPdf: '' }
    for (const [i, side] of DUPLEX_SIDES.entries()) {
      const problem = await checkPath(drop.paths[i], wants)
      if (problem) return { message: `${fileName(drop.paths[i])}: ${problem}`, field: side }
      pair[side] = drop.paths[i]
    }
    return { pair }
  }
  if (drop.paths.length > 1) return { message: DUPLEX_SIDES.includes(field) ? MESSAGES.atMostTwo : MESSAGES.onlyOne[wants] }
  const [path] = drop.paths
  const problem = await checkPath(path, wants)
  return problem ? { message: problem } : { path }
}
