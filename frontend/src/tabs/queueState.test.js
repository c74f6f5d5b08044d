import { describe, expect, it } from 'vitest'
import { queueSummary } from './queueState.js'

describe('queueSummary', () => {
  it.each([
    [
      'a queue at work',
      {
        waiting: 4,
        running: [{ worker: 'ocr-1-77-ab', source: '/srv/in/Scan 1.pdf' }],
        done: 12,
        dead: 1,
        lastDead: [{ source: '/srv/in/kaputt.pdf', kind: 'damaged', reasons: ['Versuch 1: a', 'Versuch 2: b'] }],
      },
      {
        counts: '4 wartend · 1 in Arbeit · 12 erledigt · 1 fehlgeschlagen',
        running: ['ocr-1-77-ab: Scan 1.pdf'],
        failed: ['kaputt.pdf (damaged): Versuch 2: b'],
      },
    ],
    [
      'an answer without lists',
      { waiting: 0, done: 0, dead: 0 },
      { counts: '0 wartend · 0 in Arbeit · 0 erledigt · 0 fehlgeschlagen', running: [], failed: [] },
    ],
  ])('%s', (_, status, expected) => {
    expect(queueSummary(status)).toEqual(expected)
  })
})
