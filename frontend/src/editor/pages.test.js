import { describe, expect, test } from 'vitest'
import {
  actedOn,
  buildChunks,
  countDocuments,
  documentCountText,
  editsFromChunks,
  keyAction,
  movePage,
  moveSelected,
  moveTargets,
  selectAfterClick,
  toggleSplit,
  turn,
} from './pages.js'

const pagesOf = (n, sourceFile = '/scan/A.pdf') =>
  Array.from({ length: n }, (_, i) => ({ originalPage: i + 1, sourceFile, deleted: false, rotation: 0 }))
const pageNums = (chunks) => chunks.map((c) => c.pages.map((p) => p.pageNum))

describe('documents from pages, split points and deletions', () => {
  test.each([
    ['no split: one document', 4, [], [], [[1, 2, 3, 4]]],
    ['cuts after 3 and 7, page 5 deleted', 10, [2, 6], [4], [[1, 2, 3], [4, 6, 7], [8, 9, 10]]],
    ['cut after a run of deleted pages gives no empty document', 5, [1], [0, 1], [[3, 4, 5]]],
    ['deleted pages at the end', 4, [1], [2, 3], [[1, 2]]],
    ['all pages deleted', 3, [0], [0, 1, 2], []],
    ['a split point on the last position changes nothing', 3, [2], [], [[1, 2, 3]]],
  ])('%s', (_, n, splits, deleted, expected) => {
    const pages = pagesOf(n).map((p, i) => ({ ...p, deleted: deleted.includes(i) }))
    const chunks = buildChunks(pages, new Set(splits))
    expect(pageNums(chunks)).toEqual(expected)
    expect(countDocuments(pages, new Set(splits))).toBe(expected.length)
  })

  test('each page carries its own source file and turn', () => {
    const pages = [...pagesOf(2), ...pagesOf(1, '/scan/B.pdf')]
    pages[0].rotation = 270
    expect(buildChunks(pages, new Set([0]))).toEqual([
      { pages: [{ pageNum: 1, rotation: 270, sourceFile: '/scan/A.pdf' }] },
      {
        pages: [
          { pageNum: 2, rotation: 0, sourceFile: '/scan/A.pdf' },
          { pageNum: 1, rotation: 0, sourceFile: '/scan/B.pdf' },
        ],
      },
    ])
  })

  test.each([
    [0, ''],
    [1, 'Ergibt 1 neues Dokument'],
    [2, 'Ergibt 2 neue Dokumente'],
    [12, 'Ergibt 12 neue Dokumente'],
  ])('count %i reads "%s"', (n, text) => expect(documentCountText(n)).toBe(text))

  test('a split point is set and removed again', () => {
    const once = toggleSplit(new Set([1]), 4)
    expect([...once].sort()).toEqual([1, 4])
    expect([...toggleSplit(once, 1)]).toEqual([4])
  })
})

describe('moving a page', () => {
  test.each([
    ['first page: not left of itself nor right of itself', 5, 0, [2, 3, 4, 5]],
    ['middle page', 5, 2, [0, 1, 4, 5]],
    ['last page: not right of the last', 5, 4, [0, 1, 2, 3]],
    ['single page: nowhere to go', 1, 0, []],
  ])('targets, %s', (_, n, m, expected) => expect(moveTargets(n, m)).toEqual(expected))

  const order = (pages) => pages.map((p) => p.originalPage)
  test.each([
    ['page 5 to the front', 4, 0, [5, 1, 2, 3, 4, 6]],
    ['page 2 behind page 4', 1, 4, [1, 3, 4, 2, 5, 6]],
    ['page 1 to the end', 0, 6, [2, 3, 4, 5, 6, 1]],
    ['page 6 between 2 and 3', 5, 2, [1, 2, 6, 3, 4, 5]],
  ])('%s', (_, m, t, expected) => expect(order(movePage(pagesOf(6), m, t))).toEqual(expected))
})

test.each([
  [0, -90, 270],
  [270, -90, 180],
  [270, 90, 0],
  [90, 90, 180],
  [180, 90, 270],
])('turning %i by %i gives %i', (r, d, expected) => expect(turn(r, d)).toBe(expected))

describe('keyboard editing', () => {
  const at = (cursor, extra = {}) => ({ cursor, count: 12, columns: 5, ...extra })
  test.each([
    ['right', 'ArrowRight', at(3), { focus: 4 }],
    ['right stops at the last page', 'ArrowRight', at(11), { focus: 11 }],
    ['left stops at the first page', 'ArrowLeft', at(0), { focus: 0 }],
    ['down one row', 'ArrowDown', at(3), { focus: 8 }],
    ['down from the last row', 'ArrowDown', at(9), { focus: 11 }],
    ['up one row', 'ArrowUp', at(7), { focus: 2 }],
    ['end', 'End', at(2), { focus: 11 }],
    ['delete', 'Delete', at(4), { delete: 4 }],
    ['backspace deletes too', 'Backspace', at(4), { delete: 4 }],
    ['R turns right', 'r', at(1), { turn: 1, by: 90 }],
    ['Shift+R turns left', 'R', at(1, { shift: true }), { turn: 1, by: -90 }],
    ['S cuts after the page', 's', at(2), { split: 2 }],
    ['no cut after the last page', 's', at(11), null],
    ['M starts a move', 'm', at(5), { move: 5 }],
    ['Enter enlarges', 'Enter', at(5), { zoom: 5 }],
    ['moving forward drops behind the focused page', 'm', at(7, { moving: 2 }), { drop: 8 }],
    ['moving back drops before the focused page', 'Enter', at(0, { moving: 4 }), { drop: 0 }],
    ['M on the moving page ends the move', 'm', at(4, { moving: 4 }), { cancel: true }],
    ['Escape ends the move', 'Escape', at(1, { moving: 4 }), { cancel: true }],
    ['no deleting while moving', 'Delete', at(1, { moving: 4 }), null],
    ['other keys do nothing', 'x', at(1), null],
  ])('%s', (_, key, state, expected) => {
    expect(keyAction(key, state)).toEqual(expected)
  })

  test('a keyboard drop lands the page where the focus was', () => {
    const pages = [1, 2, 3, 4, 5].map((n) => ({ originalPage: n }))
    const forward = keyAction('m', { cursor: 3, count: 5, moving: 1 })
    expect(movePage(pages, 1, forward.drop).map((p) => p.originalPage)).toEqual([1, 3, 4, 2, 5])
    const back = keyAction('m', { cursor: 0, count: 5, moving: 3 })
    expect(movePage(pages, 3, back.drop).map((p) => p.originalPage)).toEqual([4, 1, 2, 3, 5])
  })
})

describe('detected documents in the editor', () => {
  test.each([
    [
      'separator sheets dropped, cuts after each document',
      8,
      [
        { startPage: 1, endPage: 2 },
        { startPage: 4, endPage: 5 },
        { startPage: 7, endPage: 8 },
      ],
      false,
      { deleted: [3, 6], splits: [1, 4] },
    ],
    [
      'a separator-only chunk adds nothing; blank pages marked when they are removed',
      6,
      [
        { startPage: 1, endPage: 3, blankPages: [2] },
        { startPage: 5, endPage: 4 },
        { startPage: 5, endPage: 6 },
      ],
      true,
      { deleted: [2, 4], splits: [2] },
    ],
    ['blank pages kept when blank removal is off', 3, [{ startPage: 1, endPage: 3, blankPages: [3] }], false, { deleted: [], splits: [] }],
    ['pages beyond the file are ignored', 2, [{ startPage: 1, endPage: 5 }], false, { deleted: [], splits: [] }],
  ])('%s', (_, count, chunks, removeBlank, expected) => {
    const { deleted, splits } = editsFromChunks(count, chunks, { removeBlank })
    expect({ deleted: [...deleted].sort((a, b) => a - b), splits: [...splits].sort((a, b) => a - b) }).toEqual(expected)
  })

  test('the edits give back the documents of the analysis', () => {
    const chunks = [
      { startPage: 1, endPage: 2 },
      { startPage: 4, endPage: 5, blankPages: [5] },
    ]
    const { deleted, splits } = editsFromChunks(6, chunks, { removeBlank: true })
    const pages = pagesOf(6).map((p) => ({ ...p, deleted: deleted.has(p.originalPage) }))
    expect(buildChunks(pages, splits).map((c) => c.pages.map((p) => p.pageNum))).toEqual([[1, 2], [4]])
  })
})

describe('selecting several pages', () => {
  const list = [10, 11, 12, 13, 14].map((id) => ({ id }))
  const ids = (set) => [...set].sort((a, b) => a - b)
  test.each([
    { name: 'a plain click clears the selection', selected: [11, 12], anchor: 11, i: 3, keys: {}, want: [], anchorAfter: 13 },
    { name: 'Ctrl adds a page', selected: [11], anchor: 11, i: 3, keys: { ctrl: true }, want: [11, 13], anchorAfter: 13 },
    { name: 'Ctrl takes a selected page out', selected: [11, 13], anchor: 11, i: 3, keys: { ctrl: true }, want: [11], anchorAfter: 13 },
    { name: 'Shift selects from the anchor forwards', selected: [11], anchor: 11, i: 3, keys: { shift: true }, want: [11, 12, 13], anchorAfter: 11 },
    { name: 'Shift selects from the anchor backwards', selected: [], anchor: 13, i: 0, keys: { shift: true }, want: [10, 11, 12, 13], anchorAfter: 13 },
    { name: 'Ctrl+Shift adds the range to the selection', selected: [14], anchor: 10, i: 1, keys: { shift: true, ctrl: true }, want: [10, 11, 14], anchorAfter: 10 },
  ])('$name', ({ selected, anchor, i, keys, want, anchorAfter }) => {
    const r = selectAfterClick(list, new Set(selected), anchor, i, keys)
    expect(ids(r.selected)).toEqual(want)
    expect(r.anchor).toBe(anchorAfter)
  })

  test('an action applies to the selection when the page is in it, else to the page alone', () => {
    const selected = new Set([11, 13])
    expect(actedOn(list, selected, 1).map((p) => p.id)).toEqual([11, 13])
    expect(actedOn(list, selected, 2).map((p) => p.id)).toEqual([12])
  })

  test.each([
    { t: 0, want: [11, 13, 10, 12, 14] },
    { t: 3, want: [10, 12, 11, 13, 14] },
    { t: 5, want: [10, 12, 14, 11, 13] },
  ])('the selected pages move together into gap $t', ({ t, want }) => {
    expect(moveSelected(list, new Set([11, 13]), t).map((p) => p.id)).toEqual(want)
  })
})
