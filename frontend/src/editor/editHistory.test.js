import { describe, expect, it } from 'vitest'
import { nextTick, reactive, ref } from 'vue'
import { useEditHistory } from './editHistory.js'
import { movePage, toggleSplit, turn } from './pages.js'

const pagesOf = (n, from = 0) =>
  Array.from({ length: n }, (_, i) => reactive({ id: from + i, originalPage: i + 1, deleted: false, rotation: 0 }))

function editor(n = 4) {
  const pages = ref(pagesOf(n))
  const splits = ref(new Set())
  const history = useEditHistory({ pages, splits })
  history.start()
  const seen = () => ({
    order: pages.value.map((p) => p.id),
    deleted: pages.value.filter((p) => p.deleted).map((p) => p.id),
    turns: pages.value.map((p) => p.rotation),
    splits: [...splits.value],
  })
  return { pages, splits, history, seen }
}

describe('useEditHistory', () => {
  it('undoes and redoes each kind of edit, one step each, in order', async () => {
    const { pages, splits, history, seen } = editor()
    const states = [seen()]
    const edits = [
      () => (pages.value[1].deleted = true),
      () => (pages.value[2].rotation = turn(pages.value[2].rotation, 90)),
      () => (splits.value = toggleSplit(splits.value, 0)),
      // A move drops the cuts in the same step.
      () => {
        pages.value = movePage(pages.value, 3, 0)
        splits.value = new Set()
      },
      // "Dokument anfügen": pages of a second file after the last.
      () => pages.value.push(...pagesOf(2, 100)),
    ]
    for (const edit of edits) {
      edit()
      await nextTick()
      states.push(seen())
    }
    expect(history.edited()).toBe(true)
    for (let i = states.length - 2; i >= 0; i--) {
      expect(history.undo()).toBe(true)
      await nextTick()
      expect(seen()).toEqual(states[i])
    }
    expect(history.undo()).toBe(false)
    expect(history.edited()).toBe(false)
    for (let i = 1; i < states.length; i++) {
      expect(history.redo()).toBe(true)
      await nextTick()
      expect(seen()).toEqual(states[i])
    }
    expect(history.redo()).toBe(false)
  })

  it('forgets what was undone once a new edit is made', async () => {
    const { pages, history } = editor()
    pages.value[0].deleted = true
    await nextTick()
    history.undo()
    await nextTick()
    expect(history.canRedo.value).toBe(true)
    pages.value[1].rotation = 90
    await nextTick()
    expect(history.canRedo.value).toBe(false)
    expect(history.redo()).toBe(false)
    expect(history.canUndo.value).toBe(true)
  })

  it('counts an edit and its reversal as unchanged', async () => {
    const { pages, history } = editor()
    pages.value[0].deleted = true
    await nextTick()
    pages.value[0].deleted = false
    await nextTick()
    expect(history.canUndo.value).toBe(true)
    expect(history.edited()).toBe(false)
  })
})
