import { reactive, ref } from 'vue'
import { describe, expect, test } from 'vitest'
import { BackendError } from '../api/backend.js'
import { fakeApp } from '../testing.js'
import { countDocumentLine, useVisualSplitRun } from './useVisualSplitRun.js'

const SOURCE = '/scan/Stapel.pdf'
const planned = [
  { startPage: 1, endPage: 2, route: 'QR', reason: 'Ablage 1', targetFolder: '/ablage/Rechnungen' },
  { startPage: 3, endPage: 4, route: 'QR', reason: 'Ablage 2', targetFolder: '/ablage/Post' },
]
const page = (n, more = {}) => ({ pageNum: n, rotation: 0, sourceFile: SOURCE, ...more })

// "Fertig & Splitten": which operation writes, and with what.
describe('writing the editor\'s documents', () => {
  test.each([
    {
      name: 'opened from the preview: the corrected plan is split',
      plan: planned,
      documents: [{ pages: [page(1), page(2)] }, { pages: [page(3), page(4)] }],
      ocr: false,
      want: ['ExecuteSplit', SOURCE, '/out', planned],
    },
    {
      name: 'the tab Visuell: the visual split',
      plan: null,
      documents: [{ pages: [page(1)] }],
      ocr: false,
      want: ['ExecuteAdvancedVisualSplit', SOURCE, '/out', [{ pages: [page(1)] }], false],
    },
    {
      name: 'from the preview with a page turned by hand: the visual split',
      plan: planned,
      documents: [{ pages: [page(1, { rotation: 90 })] }],
      ocr: false,
      want: ['ExecuteAdvancedVisualSplit', SOURCE, '/out', [{ pages: [page(1, { rotation: 90 })] }], false],
    },
    {
      name: 'from the preview with a text layer asked for: the visual split, which makes it',
      plan: planned,
      documents: [{ pages: [page(1), page(2)] }],
      ocr: true,
      want: ['ExecuteAdvancedVisualSplit', SOURCE, '/out', [{ pages: [page(1), page(2)] }], true],
    },
  ])('$name', async ({ plan, documents, ocr, want }) => {
    const { app, calls } = fakeApp()
    const lines = []
    const { write, writing } = useVisualSplitRun({
      loadingText: ref(''),
      progress: reactive({ current: 0, total: 0 }),
      log: (text) => lines.push(text),
      plan: () => plan,
      app,
    })
    await write(SOURCE, '/out', documents, ocr)
    expect(calls).toEqual([want])
    expect(writing.value).toBe(false)
  })
})

// "Abbrechen" while writing: the run is asked to stop, and its end is told
// as a cancel, not as a failure.
test('a write cancelled under way ends as cancelled', async () => {
  let stop
  const { app, calls } = fakeApp({
    ExecuteAdvancedVisualSplit: () => new Promise((_, reject) => (stop = reject)),
    CancelRun: () => stop(new BackendError('Abgebrochen', 'cancelled')),
  })
  const lines = []
  const loadingText = ref('')
  const { write, cancel, writing, cancelling } = useVisualSplitRun({
    loadingText,
    progress: reactive({ current: 0, total: 0 }),
    log: (text, type) => lines.push([text, type]),
    plan: () => null,
    app,
  })
  const run = write(SOURCE, '/out', [{ pages: [page(1)] }], true)
  expect(writing.value).toBe(true)
  const asked = cancel()
  expect(cancelling.value).toBe(true)
  expect(loadingText.value).toBe('Wird abgebrochen...')
  await asked
  await run
  expect(calls.map((c) => c[0])).toEqual(['ExecuteAdvancedVisualSplit', 'CancelRun'])
  expect(lines.at(-1)).toEqual(['Speichern abgebrochen.', 'warning'])
  expect(writing.value).toBe(false)
  expect(cancelling.value).toBe(false)
})

// The editor's list of the documents written so far comes from the log.
test('the documents written and failed are counted from the write\'s log lines', () => {
  const files = { total: 4, written: [], failed: 0 }
  for (const line of [
    'Seite 3 wird gedreht',
    'Gespeichert: Stapel_part1.pdf',
    'Gespeichert: Stapel (2)_part2.pdf (Quellen: 2)',
    '[Warnung] Fehler beim Erstellen von Part 3: Kein Speicherplatz',
    'Gespeichert unter: /nirgends',
  ])
    countDocumentLine(files, line)
  expect(files).toEqual({ total: 4, written: ['Stapel_part1.pdf', 'Stapel (2)_part2.pdf'], failed: 1 })
})
