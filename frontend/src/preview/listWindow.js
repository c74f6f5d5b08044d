// Which documents of a long preview are put up: those in view and a margin
// above and below (a screen, and no less than 800 px, as a small window's
// list shows only a document or two); the documents of each tray group above and below them are
// empty space of their height. The groups' headings stay (one per tray, so
// few), which keeps each group's sticky heading over its documents. As the
// editor's grid does (editor/gridWindow.js), a short list is put up whole;
// unlike its tiles, documents differ in height (one page or fifty), so each
// has its own height: measured once it was put up, estimated before.

// groups: per tray group, the height of its heading (0 without one) and the
// heights of its documents (px); scrollTop and viewHeight: the scrolling
// element's; top: where the first group starts in it (px); margin: the
// height put up above and below the view (px); minItems:
// documents put up at least (a list this short is put up whole, a longer
// one with these until the view is laid out). Returns per group the first
// document put up, the position after the last, and the empty space before
// and after them (px).
export function listWindow({ groups, scrollTop, viewHeight, top = 0, margin = Math.max(viewHeight, 800), minItems = 40 }) {
  const count = groups.reduce((n, g) => n + g.heights.length, 0)
  const sum = (heights, from, to) => heights.slice(from, to).reduce((a, h) => a + h, 0)
  if (count <= minItems) return groups.map((g) => ({ start: 0, end: g.heights.length, before: 0, after: 0 }))
  // Not laid out yet: the first documents.
  if (!(viewHeight > 0)) {
    let left = minItems
    return groups.map((g) => {
      const end = Math.min(g.heights.length, left)
      left -= end
      return { start: 0, end, before: 0, after: sum(g.heights, end) }
    })
  }
  const from = scrollTop - margin
  const to = scrollTop + viewHeight + margin
  let y = top
  return groups.map((g) => {
    y += g.head
    let start = -1
    let end = -1
    g.heights.forEach((h, i) => {
      if (y + h > from && y < to) {
        if (start < 0) start = i
        end = i + 1
      }
      y += h
    })
    // A group wholly out of the window is space after its heading.
    if (start < 0) return { start: 0, end: 0, before: 0, after: sum(g.heights, 0) }
    return { start, end, before: sum(g.heights, 0, start), after: sum(g.heights, end) }
  })
}

// A document's height before it was put up, from what it shows (the
// preview's layout: title, a line per route, tray and cause, the picture
// strip and a line per page; a separator sheet has its note instead).
export function estimatedHeight(d) {
  const lines = [d.route, d.tray, d.cause].filter(Boolean).length
  if (d.separatorOnly) return 52 + 24 * lines + 24
  return 52 + 24 * lines + 136 + 8 + 21 * d.pages.length
}
