// Which pages of a long grid are put up as tiles: the rows in view and a
// margin around them; the rows above and below are empty space of their
// height. A 300-page scan then costs the browser a screenful of tiles, not
// 300, when it opens and when the user jumps to its end.

// count: pages in the grid; columns: the grid's columns; stride: a row's
// height with the gap below it (px); scrollTop and viewHeight: the scrolling
// element's; top: where the grid starts in it (px); minTiles: tiles put up at
// least (a short file is always put up whole, a long one with these until
// its rows are measured). Returns the first position
// put up, the position after the last, and the empty space before and after
// them (px).
export function gridWindow({ count, columns, stride, scrollTop, viewHeight, top = 0, minTiles = 40 }) {
  const cols = Math.max(1, columns)
  const rows = Math.ceil(count / cols)
  if (count <= minTiles) return { start: 0, end: count, before: 0, after: 0 }
  // Not laid out yet: the first tiles, whose size tells the rest.
  if (!(stride > 0)) return { start: 0, end: minTiles, before: 0, after: 0 }
  const rowAt = (y) => Math.min(rows - 1, Math.floor(Math.max(0, y - top) / stride))
  const firstSeen = rowAt(scrollTop)
  const lastSeen = rowAt(scrollTop + viewHeight)
  // A screen's height above and below, and rows enough for minTiles.
  const screen = Math.ceil(viewHeight / stride)
  const margin = Math.max(screen, Math.ceil((minTiles / cols - (lastSeen - firstSeen + 1)) / 2))
  // Near an end the rows short of the margin go to the other side.
  const span = lastSeen - firstSeen + 1 + 2 * margin
  const to = Math.min(rows, Math.max(0, firstSeen - margin) + span)
  const from = Math.max(0, to - span)
  return {
    start: from * cols,
    end: Math.min(count, to * cols),
    before: from * stride,
    after: Math.max(0, rows - to) * stride,
  }
}

// The scroll position that brings row `row` into a view of `viewHeight`
// scrolled to `scrollTop`, or null when it is in view already.
export function scrollToRow({ row, stride, scrollTop, viewHeight, top = 0 }) {
  const rowTop = top + row * stride
  if (rowTop < scrollTop) return rowTop
  if (rowTop + stride > scrollTop + viewHeight) return Math.max(0, rowTop + stride - viewHeight)
  return null
}
