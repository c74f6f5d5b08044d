import { describe, expect, test } from 'vitest'
import { causeText, describeChunk, groupByTray } from './describe.js'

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
    cause: '',
    check: false,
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

test.each([
  [{ kind: 'patch', code: 'Patch T', page: 3, where: 'bottom' }, 'Patch T (unten), Seite 3'],
  [
    { kind: 'patch', code: 'Patch 2', page: 7, where: 'top', note: 'als Patch 3 gelesen, kopfüber eingelegt' },
    'Patch 2 (oben), Seite 7 – als Patch 3 gelesen, kopfüber eingelegt',
  ],
  [{ kind: 'barcode', code: 'ASN00123', format: 'Code 39', page: 4, where: 'left' }, 'Code 39 ASN00123 (links), Seite 4'],
  [{ kind: 'divider', code: 'blank', page: 2 }, 'Trennblatt (leer), Seite 2'],
  [{ kind: 'divider', code: 'coloured', page: 5 }, 'Trennblatt (farbig), Seite 5'],
  [{ kind: 'pagenumber', code: 'Seite 1 von 3', page: 4 }, 'Seitenzahl „Seite 1 von 3“, Seite 4'],
  [
    { kind: 'pagenumber', code: '', page: 6, note: 'Dokument davor endete mit 2/2' },
    'Seitenzahl, Seite 6 – Dokument davor endete mit 2/2',
  ],
  [undefined, ''],
  [{ kind: '' }, ''],
])('the cause %o reads %s', (cause, text) => expect(causeText(cause)).toBe(text))

test('only page-number splits are marked for checking', () => {
  const at = (kind) => describeChunk({ startPage: 1, endPage: 2, cause: { kind, code: 'x', page: 1 } }, 0, off).check
  expect([at('pagenumber'), at('patch'), at('barcode'), at('divider')]).toEqual([true, false, false, false])
})

describe('the preview in groups by tray', () => {
  const doc = (u, tray, separatorOnly = false) => ({ u, tray: tray ? `Ablage: ${tray}` : '', separatorOnly })
  test.each([
    ['no trays: one group without a heading', [doc(0), doc(1), doc(2, '', true), doc(3)], [['', [0, 1, 2, 3]]]],
    [
      'trays in the order they first come, a separator page with the document before it',
      [doc(0, 'Rechnungen'), doc(1, '', true), doc(2, 'Verträge'), doc(3, 'Rechnungen'), doc(4)],
      [
        ['Ablage: Rechnungen – 2 Dokumente', [0, 1, 3]],
        ['Ablage: Verträge – 1 Dokument', [2]],
        ['Ohne Ablage – 1 Dokument', [4]],
      ],
    ],
  ])('%s', (_, documents, want) => {
    expect(groupByTray(documents).map((g) => [g.heading, g.documents.map((d) => d.u)])).toEqual(want)
  })
})
