import { describe, expect, test } from 'vitest'
import {
  MESSAGES,
  dragCarriesFiles,
  dropHint,
  fieldHint,
  pageDropField,
  pairNote,
  pathFromFileUri,
  readDrop,
  resolveDrop,
} from './dropLogic.js'

// What a drop event's DataTransfer offers the page: its kinds and their text.
function transfer(data, { files = 0 } = {}) {
  const types = Object.keys(data)
  if (files) types.push('Files')
  return { types, getData: (t) => data[t] ?? '', files: { length: files } }
}

test('file URIs become local paths; other URIs, other hosts and hidden separators are refused', () => {
  const cases = [
    ['file:///home/anna/Scans/Stapel.pdf', '/home/anna/Scans/Stapel.pdf'],
    ['file:///home/anna/B%C3%BCro%20Ablage/Rechnung%20Nr.%2017%2B18.pdf', '/home/anna/Büro Ablage/Rechnung Nr. 17+18.pdf'],
    ['file://localhost/srv/eingang', '/srv/eingang'],
    ['  file:///tmp/100%25%20fertig \r', '/tmp/100% fertig'],
    ['file://fileserver/scans/a.pdf', null],
    ['https://example.org/a.pdf', null],
    ['smb://nas/scans/a.pdf', null],
    ['file:///tmp/a%00b.pdf', null],
    ['file:///tmp/a%2Fb.pdf', null],
    ['file:///tmp/kaputt%E4.pdf', null],
    ['/home/anna/Stapel.pdf', null],
    ['', null],
  ]
  for (const [uri, path] of cases) expect(pathFromFileUri(uri), uri).toBe(path)
})

describe('readDrop', () => {
  test('a file manager drop: its URI list in order, comments skipped, foreign URIs counted', () => {
    const drop = readDrop(
      transfer(
        {
          'text/uri-list':
            '# Dateimanager\r\nfile:///scan/Eingang/SCAN%200001.PDF\r\nhttp://example.org/x.pdf\r\nfile:///scan/Eingang\r\n',
        },
        { files: 2 },
      ),
    )
    expect(drop).toEqual({ paths: ['/scan/Eingang/SCAN 0001.PDF', '/scan/Eingang'], refused: 1, bytesOnly: false })
  })

  test('files without any URI are bytes only; dragged text is neither', () => {
    expect(readDrop(transfer({}, { files: 1 }))).toEqual({ paths: [], refused: 0, bytesOnly: true })
    expect(readDrop(transfer({ 'text/plain': '/scan/a.pdf' }))).toEqual({ paths: [], refused: 0, bytesOnly: false })
  })
})

test('only drags of files or URIs show a drop target', () => {
  expect(dragCarriesFiles(['Files'])).toBe(true)
  expect(dragCarriesFiles(['text/uri-list', 'text/plain'])).toBe(true)
  expect(dragCarriesFiles(['text/plain', 'text/html'])).toBe(false)
  expect(dragCarriesFiles(undefined)).toBe(false)
})

test('a drop on the page fills the input of the open tab', () => {
  expect(pageDropField('trennseite')).toBe('file')
  expect(pageDropField('visuell')).toBe('file')
  expect(pageDropField('watcher')).toBe('watcherFolder')
  expect(pageDropField('beidseitig', { frontPdf: '', backPdf: '' })).toBe('frontPdf')
  expect(pageDropField('beidseitig', { frontPdf: '/a.pdf', backPdf: '' })).toBe('backPdf')
  expect(pageDropField('beidseitig', { frontPdf: '/a.pdf', backPdf: '/b.pdf' })).toBe('frontPdf')
})

describe('resolveDrop', () => {
  function checker(problems = {}) {
    const asked = []
    return {
      asked,
      checkPath: async (path, wants) => {
        asked.push([path, wants])
        return problems[path] ?? ''
      },
    }
  }

  test('one path that fits is taken; the program is asked what the field takes', async () => {
    const c = checker()
    expect(await resolveDrop({ paths: ['/scan/ablage'], refused: 0 }, 'folder', { inBrowser: true, ...c })).toEqual({
      path: '/scan/ablage',
    })
    expect(c.asked).toEqual([['/scan/ablage', 'folder']])
  })

  test('what does not fit gets a German message and sets nothing', async () => {
    const c = checker({ '/scan/ablage': 'Bitte eine PDF-Datei ablegen.' })
    const cases = [
      [{ paths: ['/scan/ablage'], refused: 0 }, 'file', true, 'Bitte eine PDF-Datei ablegen.'],
      [{ paths: ['/a.pdf', '/b.pdf'], refused: 0 }, 'file', false, MESSAGES.onlyOne.pdf],
      [{ paths: ['/a.pdf', '/b.pdf', '/c.pdf'], refused: 0 }, 'frontPdf', false, MESSAGES.atMostTwo],
      [{ paths: ['/a.pdf', '/b.pdf', '/c.pdf'], refused: 0 }, 'backPdf', true, MESSAGES.atMostTwo],
      [{ paths: ['/a', '/b'], refused: 0 }, 'watcherFolder', false, MESSAGES.onlyOne.folder],
      [{ paths: [], refused: 0, bytesOnly: true }, 'file', true, MESSAGES.noPathBrowser],
      [{ paths: [], refused: 0, bytesOnly: true }, 'file', false, MESSAGES.noPathWindow],
      [{ paths: [], refused: 1 }, 'file', true, MESSAGES.notLocal],
    ]
    for (const [drop, field, inBrowser, message] of cases)
      expect(await resolveDrop(drop, field, { inBrowser, ...c }), JSON.stringify(drop)).toEqual({ message })
    expect(c.asked).toEqual([['/scan/ablage', 'pdf']])
    expect(MESSAGES.noPathBrowser).toMatch(/Durchsuchen.*Dateimanager/)
  })
})

describe('two PDFs dropped on the duplex merge', () => {
  const fits = async () => ''

  test('become front and back in the order given, whichever side they were dropped on', async () => {
    const front = '/home/anna/Scans/Vorderseiten 2026-03-02.pdf'
    const back = '/home/anna/Scans/Rückseiten 2026-03-02.pdf'
    for (const field of ['frontPdf', 'backPdf']) {
      expect(await resolveDrop({ paths: [front, back], refused: 0 }, field, { inBrowser: true, checkPath: fits })).toEqual({
        pair: { frontPdf: front, backPdf: back },
      })
      expect(await resolveDrop({ paths: [back, front], refused: 0 }, field, { inBrowser: false, checkPath: fits })).toEqual({
        pair: { frontPdf: back, backPdf: front },
      })
    }
    expect(pairNote({ frontPdf: front, backPdf: back })).toBe(
      'Zwei Dateien übernommen: „Vorderseiten 2026-03-02.pdf“ als Vorderseiten-PDF, „Rückseiten 2026-03-02.pdf“ als Rückseiten-PDF.',
    )
  })

  test('a file that does not fit sets neither side; its side names it', async () => {
    const checkPath = async (path) => (path.endsWith('.txt') ? 'Die Datei ist keine PDF-Datei' : '')
    expect(await resolveDrop({ paths: ['/s/vorn.pdf', '/s/notiz.txt'], refused: 0 }, 'frontPdf', { inBrowser: true, checkPath })).toEqual({
      message: 'notiz.txt: Die Datei ist keine PDF-Datei',
      field: 'backPdf',
    })
    expect(await resolveDrop({ paths: ['/s/notiz.txt', '/s/hinten.pdf'], refused: 0 }, 'backPdf', { inBrowser: true, checkPath })).toEqual({
      message: 'notiz.txt: Die Datei ist keine PDF-Datei',
      field: 'frontPdf',
    })
  })

  test('the drop target says so while dragging over the duplex tab or a side', () => {
    for (const text of [dropHint('frontPdf', 'Beidseitig'), dropHint('backPdf', 'Beidseitig'), fieldHint('backPdf')])
      expect(text).toMatch(/Zwei PDF-Dateien auf einmal: die erste wird die Vorderseiten-PDF, die zweite die Rückseiten-PDF/)
    expect(fieldHint('file')).not.toMatch(/Zwei/)
    expect(dropHint('file', 'Trennseite')).not.toMatch(/Zwei/)
  })
})
