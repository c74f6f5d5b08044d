import { expect, test } from 'vitest'
import { analysisMode, initialWatcherModes, joinModes, toggleMode } from './modes.js'

test.each([
  ['seiten', {}, 'pages'],
  ['trennseite', { detectStamp: false }, 'auto'],
  ['trennseite', { detectStamp: true }, 'qr'],
  ['stempel', { detectStamp: true }, 'stempel'],
  ['ocr', {}, 'ocr'],
  ['visuell', { detectStamp: true }, 'text'],
])('tab %s with %o analyses in mode %s', (tab, config, mode) => expect(analysisMode(tab, config)).toBe(mode))

test('the automation modes are sent in the order they were ticked, unknown values kept', () => {
  let modes = ['auto']
  modes = toggleMode(modes, 'qr', true)
  modes = toggleMode(modes, 'text', true)
  expect(joinModes(modes)).toBe('auto,qr,text')
  modes = toggleMode(modes, 'qr', false)
  modes = toggleMode(modes, 'qr', true)
  expect(joinModes(modes)).toBe('auto,text,qr')
  expect(joinModes(toggleMode(['text'], 'text', false))).toBe('')
})

test.each([
  [{ lastMode: 'stempel', detectStamp: true }, ['stempel']],
  [{ lastMode: 'ocr' }, ['ocr']],
  [{ lastMode: 'watcher', detectStamp: true }, ['qr']],
  [{ lastMode: 'watcher', detectStamp: false }, ['auto']],
])('empty mode list after %o starts as %o', (config, modes) => expect(initialWatcherModes(config)).toEqual(modes))
