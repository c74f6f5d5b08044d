import { ref } from 'vue'
import { describe, expect, test } from 'vitest'
import { useEditorGrid } from './useEditorGrid.js'

const entries = (n) => Array.from({ length: n }, (_, i) => ({ id: i, originalPage: i + 1, deleted: false, rotation: 0 }))
const order = (pages) => pages.value.map((p) => p.originalPage)

function grid(n = 4) {
  const pages = ref(entries(n))
  const state = useEditorGrid({ pages, body: ref(null), busy: ref(false), zoomed: ref(null), zoom: () => {}, reveal: () => {} })
  return { pages, ...state }
}

// A click on a gap cuts there while no page moves; during a move it is the
// moving page's new place, and only where the page would really move.
describe('the gaps of the editor grid', () => {
  test.each([
    ['no move: the gap is cut, a second click removes the cut', null, [1, 1], [1, 2, 3, 4], [], null],
    ['no move: two gaps make three documents', null, [0, 2], [1, 2, 3, 4], [0, 2], null],
    ['page 1 moving: the gap after page 3 takes it', 0, [2], [2, 3, 1, 4], [], null],
    ['page 1 moving: the gap right after it is no target', 0, [0], [1, 2, 3, 4], [], 0],
  ])('%s', (_, moving, clicks, want, wantSplits, wantMoving) => {
    const g = grid()
    g.moving.value = moving
    for (const i of clicks) g.onGap(i)
    expect(order(g.pages)).toEqual(want)
    expect([...g.splits.value].sort()).toEqual(wantSplits)
    expect(g.moving.value).toBe(wantMoving)
  })

  test('a page dropped elsewhere takes the cuts with it: they are removed, the count follows', () => {
    const g = grid()
    g.onGap(0)
    g.onGap(2)
    expect(g.documentCount.value).toBe('Ergibt 3 neue Dokumente')
    g.moving.value = 3
    expect(g.movingPage.value.originalPage).toBe(4)
    g.dropAt(0)
    expect(order(g.pages)).toEqual([4, 1, 2, 3])
    expect(g.splits.value.size).toBe(0)
    expect(g.documentCount.value).toBe('Ergibt 1 neues Dokument')
    expect(g.movingPage.value).toBe(null)
  })
})
