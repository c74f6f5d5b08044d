import { expect, test } from 'vitest'
import { describeChunk } from './describe.js'

const off = { removeBlankPages: false, correctOrientation: false }
const on = { removeBlankPages: true, correctOrientation: true }

test('title, file label, route and tray of a document', () => {
  const chunk = {
    startPage: 4,
    endPage: 5,
    reason: 'Trennblatt erkannt',
    route: 'Text-Marker ($DEZEDUDUDI$)',
    targetFolder: 'C:\\Ablage\\Rechnungen',
  }
  expect(describeChunk(chunk, 1, off)).toEqual({
    separatorOnly: false,
    title: 'Neues Dokument 2 (Trennblatt erkannt)',
    label: '_part2',
    route: 'Erkennung: Text-Marker ($DEZEDUDUDI$)',
    tray: 'Ablage: Rechnungen',
    pages: [
      { page: 4, badges: [] },
      { page: 5, badges: [] },
    ],
  })
  const plain = describeChunk({ startPage: 1, endPage: 1, reason: '', route: '', targetFolder: '/srv/eingang/Steuer' }, 0, off)
  expect([plain.title, plain.route, plain.tray]).toEqual(['Neues Dokument 1', '', 'Ablage: Steuer'])
})

test('a planned file name stands in place of the part ending; a separator keeps its badge', () => {
  const chunk = { startPage: 1, endPage: 2 }
  expect(describeChunk(chunk, 0, off, 'Rechnung_RE-2024-1187_1.pdf').label).toBe('Rechnung_RE-2024-1187_1.pdf')
  expect(describeChunk(chunk, 2, off, '').label).toBe('_part3')
  expect(describeChunk({ startPage: 3, endPage: 2 }, 1, off, 'Stapel_part2.pdf').label).toBe('Trennseite')
})

test('a separator-only chunk has the badge and no pages', () => {
  const d = describeChunk({ startPage: 3, endPage: 2, reason: 'Trennblatt erkannt' }, 2, off)
  expect([d.separatorOnly, d.label, d.pages]).toEqual([true, 'Trennseite', []])
})

test.each([
  [off, ['Leer – erkannt', '90° – erkannt']],
  [on, ['Leer – entfernt', '90° – korrigiert']],
])('blank and turned page badges follow the settings %o', (config, texts) => {
  const d = describeChunk({ startPage: 1, endPage: 3, blankPages: [2], rotatedPages: { 3: 90 } }, 0, config)
  expect(d.pages.map((p) => p.badges.map((b) => b.text))).toEqual([[], [texts[0]], [texts[1]]])
})
