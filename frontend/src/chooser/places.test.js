import { describe, expect, test } from 'vitest'
import { formatModified, formatSize, recentFolders, startCandidates } from './places.js'

describe('where the chooser opens', () => {
  test.each([
    ['folder field', 'folder', '/daten/ausgabe', '/tmp', ['/daten/ausgabe', '/tmp', '']],
    ['file field gives its folder', 'open', '/scans/Stapel.PDF', '', ['/scans', '']],
    ['file in the root', 'open', '/a.pdf', '', ['/', '']],
    ['empty field: last folder, then home', 'open', '', '/zuletzt', ['/zuletzt', '']],
    ['nothing known: home', 'folder', '', '', ['']],
    ['field equals last folder: once', 'folder', '/x', '/x', ['/x', '']],
  ])('%s', (_, kind, startAt, last, expected) => {
    expect(startCandidates(kind, startAt, last)).toEqual(expected)
  })
})

test('recent folders: chosen first, then the folders of the settings, no duplicates or relative paths', () => {
  const store = {
    config: { defaultOutputFolder: '/aus', trays: [{ path: '/ablage/1' }, { path: '' }, { path: '/aus' }] },
    watcher: { inputFolder: 'relativ' },
    sourceFile: '/scans/s.pdf',
  }
  expect(recentFolders(store, ['/neu', '/aus'])).toEqual(['/neu', '/aus', '/scans', '/ablage/1'])
  expect(recentFolders(store, ['/1', '/2', '/3'], 4)).toEqual(['/1', '/2', '/3', '/aus'])
})

test.each([
  [0, '0 B'],
  [1023, '1023 B'],
  [1536, '1,5 KB'],
  [4.3 * 1024 * 1024, '4,3 MB'],
  [86 * 1024 ** 3, '86 GB'],
  [-1, ''],
])('size %d reads %s', (bytes, text) => {
  expect(formatSize(bytes)).toBe(text)
})

test('time of change in German form, nothing for an unknown time', () => {
  expect(formatModified(new Date(2026, 11, 17, 14, 5).getTime() / 1000)).toBe('17.12.2026, 14:05')
  expect(formatModified(0)).toBe('')
})
