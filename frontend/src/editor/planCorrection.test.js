import { describe, expect, test } from 'vitest'
import { buildChunks, editsFromChunks, movePage, toggleSplit } from './pages.js'
import { correctPlan } from './planCorrection.js'

const SOURCE = '/scans/job34.pdf'

// A plan as the analysis sends it: three documents behind separator sheets
// (pages 1 and 5 dropped), two trays, smart names read later from the first
// pages, a blank page 4 and turned pages 3 and 7.
const invoice = {
  startPage: 2,
  endPage: 4,
  route: 'QR',
  reason: 'Ablage 1',
  foundSearchWord: '',
  isBlankPage: false,
  rotatedPages: { 3: 90 },
  blankPages: [4],
  targetFolder: '/out/Rechnungen',
}
const delivery = {
  startPage: 6,
  endPage: 8,
  route: 'QR',
  reason: 'Ablage 2',
  foundSearchWord: '',
  isBlankPage: false,
  rotatedPages: { 7: 180 },
  targetFolder: '/out/Lieferscheine',
}
const letter = { startPage: 9, endPage: 10, route: 'QR', reason: 'Trennblatt', foundSearchWord: '', isBlankPage: false, targetFolder: '' }
const plan = [invoice, delivery, letter]

// The editor as it opens from the preview: pages 1..10 of the source, the
// plan's documents cut, dropped pages deleted; `edit` changes it as a user
// would, and the documents come out as "Fertig & Splitten" sends them.
function edited(edit = (e) => e, { removeBlank = true, count = 10 } = {}) {
  const { deleted, splits } = editsFromChunks(count, plan, { removeBlank })
  const pages = Array.from({ length: count }, (_, i) => ({
    originalPage: i + 1,
    deleted: deleted.has(i + 1),
    rotation: 0,
    sourceFile: SOURCE,
  }))
  const after = edit({ pages, splits })
  return buildChunks(after.pages, after.splits)
}

const cases = [
  {
    name: 'no change: the plan as it was',
    edit: (e) => e,
    want: [invoice, delivery, letter],
  },
  {
    name: 'the cut after the invoice moved one page on: page 6 goes to the invoice, the delivery keeps its tray',
    edit: ({ pages, splits }) => {
      let next = toggleSplit(splits, 3) // the cut after page 4 goes
      next = toggleSplit(next, 5) // a cut after page 6
      return { pages, splits: next }
    },
    want: [
      { ...invoice, pages: [2, 3, 6], startPage: 2, endPage: 6, rotatedPages: { 3: 90 }, blankPages: [], isBlankPage: false },
      { ...delivery, pages: [7, 8], startPage: 7, endPage: 8, rotatedPages: { 7: 180 }, blankPages: [], isBlankPage: false },
      letter,
    ],
  },
  {
    name: 'a cut added inside the delivery: both halves go to its tray, the invoice and the letter stay',
    edit: ({ pages, splits }) => ({ pages, splits: toggleSplit(splits, 5) }),
    want: [
      invoice,
      { ...delivery, pages: [6], startPage: 6, endPage: 6, rotatedPages: {}, blankPages: [], isBlankPage: false },
      { ...delivery, pages: [7, 8], startPage: 7, endPage: 8, rotatedPages: { 7: 180 }, blankPages: [], isBlankPage: false },
      letter,
    ],
  },
  {
    name: 'page 9 moved in front of page 2: the invoice is named by its new first page, its tray stays',
    edit: ({ pages, splits }) => ({ pages: movePage(pages, 8, 1), splits: new Set([4, 8]) }),
    want: [
      { ...invoice, pages: [9, 2, 3], startPage: 9, endPage: 3, rotatedPages: { 3: 90 }, blankPages: [], isBlankPage: false },
      delivery,
      { ...letter, pages: [10], startPage: 10, endPage: 10, rotatedPages: {}, blankPages: [], isBlankPage: false },
    ],
  },
  {
    name: 'blank pages kept by the split: the invoice is unchanged with its blank page',
    options: { removeBlank: false },
    edit: (e) => e,
    want: [invoice, delivery, letter],
  },
]

describe('correctPlan', () => {
  for (const c of cases) {
    test(c.name, () => {
      const removeBlank = c.options?.removeBlank ?? true
      const documents = edited(c.edit, { removeBlank })
      expect(correctPlan(plan, documents, { source: SOURCE, removeBlank })).toEqual(c.want)
    })
  }

  test('a document of blank pages only keeps its place, so the part numbers after it stay', () => {
    const blankOnly = { startPage: 5, endPage: 5, route: 'QR', reason: 'Ablage 1', isBlankPage: true, blankPages: [5], targetFolder: '/out/Rechnungen' }
    const withBlank = [{ ...invoice, endPage: 4 }, blankOnly, delivery]
    const { deleted, splits } = editsFromChunks(8, withBlank, { removeBlank: true })
    const pages = Array.from({ length: 8 }, (_, i) => ({ originalPage: i + 1, deleted: deleted.has(i + 1), rotation: 0, sourceFile: SOURCE }))
    expect(correctPlan(withBlank, buildChunks(pages, splits), { source: SOURCE, removeBlank: true })).toEqual(withBlank)
  })

  test.each([
    ['a page of another file', { pageNum: 1, rotation: 0, sourceFile: '/scans/other.pdf' }],
    ['a page turned by hand', { pageNum: 2, rotation: 90, sourceFile: SOURCE }],
  ])('%s: no plan can hold it', (_, page) => {
    expect(correctPlan(plan, [{ pages: [page] }], { source: SOURCE })).toBeNull()
  })
})
