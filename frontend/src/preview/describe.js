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
    pages,
  }
}
