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

// Keyboard editing of the page grid. Given the key and where the focus is,
// the action to take:
//   { focus: i }            move the focus to the page at position i
//   { delete: i }           delete or restore the page at i
//   { turn: i, by: ±90 }    turn the page at i
//   { split: i }            set or remove the cut after the page at i
//   { move: i }             start moving the page at i
//   { drop: t }             drop the moving page into gap t
//   { cancel: true }        end the move without change
//   { zoom: i }             enlarge the page at i
// or null for a key that does nothing here.
export function keyAction(key, { cursor, count, columns = 5, moving = null, shift = false }) {
  const clamp = (i) => Math.max(0, Math.min(count - 1, i))
  switch (key) {
    case 'ArrowLeft':
      return { focus: clamp(cursor - 1) }
    case 'ArrowRight':
      return { focus: clamp(cursor + 1) }
    case 'ArrowUp':
      return { focus: clamp(cursor - columns) }
    case 'ArrowDown':
      return { focus: clamp(cursor + columns) }
    case 'Home':
      return { focus: 0 }
    case 'End':
      return { focus: count - 1 }
  }
  if (moving !== null) {
    if (key === 'm' || key === 'M' || key === 'Enter' || key === ' ')
      return cursor === moving ? { cancel: true } : { drop: cursor > moving ? cursor + 1 : cursor }
    if (key === 'Escape') return { cancel: true }
    return null
  }
  switch (key) {
    case 'Delete':
    case 'Backspace':
      return { delete: cursor }
    case 'r':
    case 'R':
      return { turn: cursor, by: shift ? -90 : 90 }
    case 's':
    case 'S':
      return cursor < count - 1 ? { split: cursor } : null
    case 'm':
    case 'M':
      return { move: cursor }
    case 'Enter':
    case ' ':
      return { zoom: cursor }
  }
  return null
}

// The detected documents of an analysis as edits of the uncut page list of
// their file (pages 1..count at positions 0..count-1): pages in no document
// (separator sheets) and blank pages that the split would drop are marked
// deleted, and a cut follows the last page of every document but the last.
// Chunks whose start lies after their end stand for a separator alone.
export function editsFromChunks(count, chunks, { removeBlank = false } = {}) {
  const kept = new Set()
  const splits = new Set()
  const deleted = new Set()
  const documents = chunks.filter((c) => c.startPage <= c.endPage)
  documents.forEach((c, u) => {
    for (let p = Math.max(1, c.startPage); p <= Math.min(count, c.endPage); p++) kept.add(p)
    if (removeBlank) for (const p of c.blankPages ?? []) deleted.add(p)
    if (u < documents.length - 1 && c.endPage >= 1 && c.endPage <= count) splits.add(c.endPage - 1)
  })
  for (let p = 1; p <= count; p++) if (!kept.has(p)) deleted.add(p)
  return { deleted, splits }
}

// The selection after a click on the page at position i: with Ctrl (or Cmd)
// the page joins or leaves it; with Shift every page from the anchor (the
// page clicked last without Shift) to i; a plain click selects nothing.
// Selections hold page ids, so they survive moves.
export function selectAfterClick(pages, selected, anchor, i, { ctrl = false, shift = false } = {}) {
  const id = pages[i].id
  if (shift && anchor !== null) {
    const from = pages.findIndex((p) => p.id === anchor)
    if (from >= 0) {
      const [a, b] = from <= i ? [from, i] : [i, from]
      const next = new Set(ctrl ? selected : [])
      for (let k = a; k <= b; k++) next.add(pages[k].id)
      return { selected: next, anchor }
    }
  }
  if (ctrl) {
    const next = new Set(selected)
    if (next.has(id)) next.delete(id)
    else next.add(id)
    return { selected: next, anchor: id }
  }
  return { selected: new Set(), anchor: id }
}

// The pages an action on the page at position i applies to: the whole
// selection when that page is in it, else the page alone.
export function actedOn(pages, selected, i) {
  return selected.has(pages[i].id) ? pages.filter((p) => selected.has(p.id)) : [pages[i]]
}

// The page list with the selected pages moved, in their order, into the gap
// t (as movePage counts gaps: before the page at position t of the list as it
// is now).
export function moveSelected(pages, selected, t) {
  const moving = pages.filter((p) => selected.has(p.id))
  const before = pages.slice(0, t).filter((p) => !selected.has(p.id))
  const after = pages.slice(t).filter((p) => !selected.has(p.id))
  return [...before, ...moving, ...after]
}
