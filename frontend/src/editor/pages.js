// The page list of the visual editor and what is done to it. Pure functions:
// the editor keeps the state, these compute the next one.
//
// A page entry: { originalPage, sourceFile, deleted, rotation, ... }.
// Split points are positions in the page list: position i means a new
// document starts after the page at position i.

// A quarter turn left (-90) or right (+90), kept within 0..270.
export function turn(rotation, delta) {
  return (((rotation + delta) % 360) + 360) % 360
}

// The documents to write: pages that are not deleted, cut after every split
// point and after the last page. A cut after a run of deleted pages makes no
// empty document.
export function buildChunks(pages, splits) {
  const chunks = []
  let current = []
  pages.forEach((page, i) => {
    if (!page.deleted) current.push({ pageNum: page.originalPage, rotation: page.rotation, sourceFile: page.sourceFile })
    if ((splits.has(i) || i === pages.length - 1) && current.length > 0) {
      chunks.push({ pages: current })
      current = []
    }
  })
  return chunks
}

export function countDocuments(pages, splits) {
  return buildChunks(pages, splits).length
}

// "Ergibt 3 neue Dokumente", "Ergibt 1 neues Dokument", or nothing.
export function documentCountText(count) {
  if (count >= 2) return `Ergibt ${count} neue Dokumente`
  if (count === 1) return 'Ergibt 1 neues Dokument'
  return ''
}

// Adds the split point after position i, or removes it.
export function toggleSplit(splits, i) {
  const next = new Set(splits)
  if (next.has(i)) next.delete(i)
  else next.add(i)
  return next
}

// Where the page at position m may be dropped, as insertion targets: target
// t is the gap before the page at position t (0 is left of the first page,
// count is right of the last). Gaps next to the page itself would not move it.
export function moveTargets(count, m) {
  const targets = []
  for (let t = 0; t <= count; t++) if (t !== m && t !== m + 1) targets.push(t)
  return targets
}

// The page list with the page at position m moved into the gap t.
export function movePage(pages, m, t) {
  const next = [...pages]
  const [page] = next.splice(m, 1)
  next.splice(t > m ? t - 1 : t, 0, page)
  return next
}
