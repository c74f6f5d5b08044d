import { expect, test } from 'vitest'
import { editsFromChunks } from './pages.js'
import { checkedCuts } from './splitChecks.js'

const numbered = (code) => ({ kind: 'pagenumber', code, page: 0 })

test.each([
  [
    'page-number documents mark the cut before them, the first document none',
    [
      { startPage: 1, endPage: 2, cause: numbered('Seite 1 von 2') },
      { startPage: 3, endPage: 5, cause: numbered('Seite 1 von 3') },
      { startPage: 6, endPage: 6, cause: numbered('') },
    ],
    [2, 5],
  ],
  [
    'a document after a patch sheet is no guess',
    [
      { startPage: 1, endPage: 2, cause: { kind: 'patch', code: 'Patch T', page: 3, where: 'bottom' } },
      { startPage: 4, endPage: 5 },
      { startPage: 6, endPage: 7, cause: numbered('1/2') },
    ],
    [5],
  ],
  ['a separator alone is skipped when counting documents', [{ startPage: 2, endPage: 1 }, { startPage: 2, endPage: 4, cause: numbered('1/3') }], []],
  ['no plan', null, []],
])('%s', (_, chunks, marks) => expect([...checkedCuts(chunks)].sort((a, b) => a - b)).toEqual(marks))

test('every marked cut is a cut the editor starts with', () => {
  const chunks = [
    { startPage: 1, endPage: 3 },
    { startPage: 4, endPage: 4, cause: numbered('Seite 1 von 1') },
    { startPage: 5, endPage: 8, cause: numbered('Seite 1 von 4') },
  ]
  const { splits } = editsFromChunks(8, chunks)
  for (const page of checkedCuts(chunks)) expect(splits.has(page - 1)).toBe(true)
})

test('a marked cut removed in the editor joins the documents; the joined one keeps the first cause', async () => {
  const { buildChunks, toggleSplit } = await import('./pages.js')
  const { correctPlan } = await import('./planCorrection.js')
  const plan = [
    { startPage: 1, endPage: 2, route: '', reason: 'Original', cause: numbered('Seite 1 von 2') },
    { startPage: 3, endPage: 3, route: 'Seitenzahl: 1/1', reason: 'Trennblatt erkannt', cause: numbered('1/1') },
    { startPage: 4, endPage: 5, route: 'Seitenzahl: 1/2', reason: 'Trennblatt erkannt', cause: numbered('1/2') },
  ]
  const { splits } = editsFromChunks(5, plan)
  const pages = [1, 2, 3, 4, 5].map((n) => ({ originalPage: n, deleted: false, rotation: 0, sourceFile: '/s.pdf' }))
  const [mark] = [...checkedCuts(plan)].filter((p) => p === 3)
  const joined = correctPlan(plan, buildChunks(pages, toggleSplit(splits, mark - 1)), { source: '/s.pdf' })
  expect(joined?.map((c) => [c.startPage, c.endPage, c.cause?.code])).toEqual([
    [1, 2, 'Seite 1 von 2'],
    [3, 5, '1/1'],
  ])
})
