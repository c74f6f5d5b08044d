import { expect, test } from 'vitest'
import { analysisMode, chosenKinds, initialWatcherModes, joinModes, toggleKind, toggleMode } from './modes.js'

test.each([
  ['seiten', {}, 'pages'],
  ['trennseite', { detectStamp: false }, 'auto'],
  ['trennseite', { detectStamp: true }, 'qr'],
  ['stempel', { detectStamp: true }, 'stempel'],
  ['ocr', {}, 'ocr'],
  ['visuell', { detectStamp: true }, 'text'],
  ['trennseite', { detectStamp: false, separatorKinds: 'patch' }, 'auto,patch'],
  ['trennseite', { detectStamp: true, separatorKinds: 'pagenumbers, barcode' }, 'qr,barcode,pagenumbers'],
  ['stempel', { separatorKinds: 'divider' }, 'stempel,divider'],
  ['ocr', { separatorKinds: 'patch,bogus,' }, 'ocr,patch'],
  ['seiten', { separatorKinds: 'patch' }, 'pages'],
  ['visuell', { separatorKinds: 'patch' }, 'text'],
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

test('ticking separator kinds keeps one order and drops unknown words', () => {
  let config = { separatorKinds: 'bogus' }
  config = { separatorKinds: toggleKind(config, 'pagenumbers', true) }
  config = { separatorKinds: toggleKind(config, 'patch', true) }
  expect(config.separatorKinds).toBe('patch,pagenumbers')
  config = { separatorKinds: toggleKind(config, 'patch', true) }
  expect(chosenKinds(config)).toEqual(['patch', 'pagenumbers'])
  expect(toggleKind(config, 'pagenumbers', false)).toBe('patch')
  expect(chosenKinds({})).toEqual([])
})
