import { describe, expect, test } from 'vitest'
import { gridWindow, scrollToRow } from './gridWindow.js'

// A 300-page grid of 5 columns, rows 300 px apart, starting 20 px down a
// view 600 px high: 60 rows, 17,980 px of grid.
const long = { count: 300, columns: 5, stride: 300, top: 20, viewHeight: 600 }

describe('the tiles put up of a long grid', () => {
  test.each([
    ['a short file is put up whole', { ...long, count: 12, scrollTop: 0 }, [0, 12, 0, 0]],
    ['before the rows are measured, the first tiles', { ...long, stride: 0, scrollTop: 0 }, [0, 40, 0, 0]],
    ['at the top: the rows in view and below', { ...long, scrollTop: 0 }, [0, 40, 0, 52 * 300]],
    ['in the middle: a margin on both sides', { ...long, scrollTop: 9000 }, [130, 175, 26 * 300, 25 * 300]],
    ['at the end: the last page is up', { ...long, scrollTop: 17400 }, [255, 300, 51 * 300, 0]],
    ['scrolled past the end (a grid grown shorter)', { ...long, scrollTop: 90000 }, [255, 300, 51 * 300, 0]],
    ['a last row not full', { ...long, count: 298, scrollTop: 17400 }, [255, 298, 51 * 300, 0]],
    ['one column: rows enough for 40 tiles', { ...long, columns: 1, scrollTop: 0 }, [0, 40, 0, 260 * 300]],
  ])('%s', (_, inputs, [start, end, before, after]) => {
    expect(gridWindow(inputs)).toEqual({ start, end, before, after })
  })

  test('wherever the view is, its pages are up and the space keeps the grid its full height', () => {
    for (const columns of [1, 3, 5, 12]) {
      const rows = Math.ceil(long.count / columns)
      for (let scrollTop = 0; scrollTop < rows * long.stride; scrollTop += 137) {
        const w = gridWindow({ ...long, columns, scrollTop })
        const firstInView = Math.floor((scrollTop - long.top) / long.stride) * columns
        const lastInView = Math.min(long.count - 1, Math.floor((scrollTop + long.viewHeight - long.top) / long.stride) * columns)
        expect(w.start).toBeLessThanOrEqual(Math.max(0, firstInView))
        expect(w.end).toBeGreaterThan(lastInView)
        expect(w.start % columns).toBe(0)
        expect(w.before + Math.ceil((w.end - w.start) / columns) * long.stride + w.after).toBe(rows * long.stride)
      }
    }
  })
})

describe('scrolling a page into view', () => {
  test.each([
    ['in view: no scrolling', 0, 0, null],
    ['partly in view: scrolled up to its end', 1, 0, 20],
    ['below the view: its row ends at the bottom', 10, 0, 20 + 11 * 300 - 600],
    ['above the view: its row starts at the top', 2, 5000, 20 + 2 * 300],
  ])('%s', (_, row, scrollTop, want) => {
    expect(scrollToRow({ row, stride: 300, scrollTop, viewHeight: 600, top: 20 })).toBe(want)
  })
})
