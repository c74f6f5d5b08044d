import { expect, test } from 'vitest'
import { createRenderQueue } from './thumbnails.js'

test('renders what is wanted, the first alone, then at most `lanes` at once, skipping what left the view', async () => {
  const started = []
  const finish = new Map()
  let running = 0
  let most = 0
  const queue = createRenderQueue({ lanes: 2, makeCanvas: () => ({}) })
  const job = (key) => () =>
    new Promise((resolve) => {
      started.push(key)
      most = Math.max(most, ++running)
      finish.set(key, () => {
        running--
        resolve()
      })
    })
  for (const key of [1, 2, 3, 4, 5]) queue.want(key, job(key))
  queue.want(3, job(3))
  queue.drop(4)
  await Promise.resolve()
  expect(started).toEqual([1])
  finish.get(1)()
  await new Promise((r) => setTimeout(r, 0))
  expect(started).toEqual([1, 2, 3])
  for (const key of [2, 3, 5]) {
    finish.get(key)()
    await new Promise((r) => setTimeout(r, 0))
  }
  expect(started).toEqual([1, 2, 3, 5])
  expect(most).toBe(2)
})
