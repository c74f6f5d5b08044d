import { expect, test } from 'vitest'
import { atBottom, logText } from './logFollow.js'

test.each([
  ['at the very bottom', 920, 1000, 80, true],
  ['a few pixels above it', 900, 1000, 80, true],
  ['scrolled up to read', 500, 1000, 80, false],
  ['everything fits', 0, 60, 80, true],
])('%s: follows = %s', (_, scrollTop, scrollHeight, clientHeight, follows) => {
  expect(atBottom({ scrollTop, scrollHeight, clientHeight })).toBe(follows)
})

test('the copied text has one line per entry, as the view shows it', () => {
  expect(
    logText([
      { time: '09:00:01', msg: 'Willkommen bei PDF-Zerlino' },
      { time: '09:00:02', msg: 'Fehler: weg' },
    ]),
  ).toBe('[09:00:01] Willkommen bei PDF-Zerlino\n[09:00:02] Fehler: weg')
})
