import { describe, expect, test } from 'vitest'
import { estimatedHeight, listWindow } from './listWindow.js'

// Three tray groups with headings 30 px high: 20 documents of 100 px, 30 of
// 200 px, 10 of 100 px; the list starts 6 px down a view 500 px high, with
// a margin of a screen.
// Group 1 spans 6..2036 (documents from 36), group 2 2036..8066 (from 2066),
// group 3 8066..9096 (from 8096).
const trays = [
  { head: 30, heights: Array(20).fill(100) },
  { head: 30, heights: Array(30).fill(200) },
  { head: 30, heights: Array(10).fill(100) },
]
const long = { groups: trays, top: 6, viewHeight: 500, margin: 500 }
const whole = (g) => ({ start: 0, end: g.heights.length, before: 0, after: 0 })
const none = (g) => ({ start: 0, end: 0, before: 0, after: g.heights.reduce((a, h) => a + h, 0) })

describe('the documents put up of a long preview', () => {
  test.each([
    ['a short list is put up whole', { ...long, groups: trays.slice(2), scrollTop: 0 }, [whole(trays[2])]],
    ['before the view is laid out, the first 40 documents', { ...long, viewHeight: 0, scrollTop: 0 }, [
      whole(trays[0]), { start: 0, end: 20, before: 0, after: 10 * 200 }, none(trays[2]),
    ]],
    ['at the top: the view and a screen below', { ...long, scrollTop: 0 }, [
      { start: 0, end: 10, before: 0, after: 10 * 100 }, none(trays[1]), none(trays[2]),
    ]],
    ['across a heading: the end of one group and the start of the next', { ...long, scrollTop: 1800 }, [
      { start: 12, end: 20, before: 12 * 100, after: 0 }, { start: 0, end: 4, before: 0, after: 26 * 200 }, none(trays[2]),
    ]],
    ['in the middle of a group: only its documents near the view', { ...long, scrollTop: 5000 }, [
      none(trays[0]), { start: 12, end: 20, before: 12 * 200, after: 10 * 200 }, none(trays[2]),
    ]],
    ['near the end: the last group whole', { ...long, scrollTop: 8400 }, [
      none(trays[0]), { start: 29, end: 30, before: 29 * 200, after: 0 }, whole(trays[2]),
    ]],
    ['a small view: at least 800 px around it', { groups: trays, top: 6, viewHeight: 150, scrollTop: 1800 }, [
      { start: 9, end: 20, before: 9 * 100, after: 0 }, { start: 0, end: 4, before: 0, after: 26 * 200 }, none(trays[2]),
    ]],
  ])('%s', (_, inputs, want) => {
    expect(listWindow(inputs)).toEqual(want)
  })

  test('wherever the view is, its documents are up and every group keeps its full height', () => {
    // Documents of uneven height, a group without heading among them.
    const groups = [
      { head: 0, heights: Array.from({ length: 25 }, (_, i) => 80 + ((i * 37) % 300)) },
      { head: 34, heights: Array.from({ length: 40 }, (_, i) => 120 + ((i * 53) % 900)) },
      { head: 34, heights: [400] },
    ]
    const full = groups.reduce((a, g) => a + g.head + g.heights.reduce((s, h) => s + h, 0), 0)
    for (let scrollTop = 0; scrollTop < full; scrollTop += 211) {
      const ranges = listWindow({ groups, top: 6, viewHeight: 500, scrollTop })
      let y = 6
      ranges.forEach((r, k) => {
        const { head, heights } = groups[k]
        const shown = heights.slice(r.start, r.end).reduce((a, h) => a + h, 0)
        expect(r.before + shown + r.after).toBe(heights.reduce((a, h) => a + h, 0))
        y += head
        heights.forEach((h, i) => {
          const inView = y + h > scrollTop && y < scrollTop + 500
          if (inView) expect(i >= r.start && i < r.end, `document ${i} of group ${k} at ${scrollTop}`).toBe(true)
          y += h
        })
      })
    }
  })
})

describe('the height of a document not yet put up', () => {
  const doc = (pages, extra = {}) => ({ separatorOnly: false, route: '', tray: '', cause: '', pages: Array(pages).fill({}), ...extra })
  test('grows with its pages and its lines, a separator sheet is small', () => {
    expect(estimatedHeight(doc(5))).toBeGreaterThan(estimatedHeight(doc(1)))
    expect(estimatedHeight(doc(1, { route: 'Erkennung: QR', tray: 'Ablage: A' }))).toBeGreaterThan(estimatedHeight(doc(1)))
    expect(estimatedHeight({ ...doc(0), separatorOnly: true })).toBeLessThan(estimatedHeight(doc(1)))
  })
})
