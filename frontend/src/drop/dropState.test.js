import { describe, expect, it, vi } from 'vitest'
import { createStore } from '../store.js'
import { fakeApp } from '../testing.js'
import { createDropHandling, takeDropsInEditor } from './dropState.js'

// A page to drop on: the drag events arrive at `doc`, and `field` is the
// path field under the pointer (null: the rest of the page).
function page(field) {
  const doc = new EventTarget()
  doc.closest = () => (field ? { dataset: { dropField: field } } : null)
  return doc
}

function fire(doc, type, uris) {
  const e = new Event(type, { cancelable: true })
  e.dataTransfer = { types: ['text/uri-list'], getData: () => uris.join('\r\n'), files: [] }
  doc.dispatchEvent(e)
}

describe('files dropped on the page set the window\'s path fields', () => {
  it.each([
    {
      name: 'a PDF on the source field',
      field: 'file',
      uris: ['file:///scan/Stapel.pdf'],
      problem: '',
      want: { sourceFile: '/scan/Stapel.pdf', front: '', back: '', message: undefined },
    },
    {
      name: 'two PDFs beside the fields of the duplex tab: front and back',
      field: null,
      tab: 'beidseitig',
      uris: ['file:///scan/v.pdf', 'file:///scan/r.pdf'],
      problem: '',
      want: { sourceFile: '', front: '/scan/v.pdf', back: '/scan/r.pdf', message: undefined },
    },
    {
      name: 'a file the engine refuses: its reason beside the field, nothing set',
      field: 'file',
      uris: ['file:///scan/notiz.txt'],
      problem: 'Keine PDF-Datei',
      want: { sourceFile: '', front: '', back: '', message: 'Keine PDF-Datei' },
    },
  ])('$name', async ({ field, tab, uris, problem, want }) => {
    const { app, calls } = fakeApp({ CheckDroppedPath: problem })
    const store = createStore(app)
    if (tab) store.activeTab = tab
    const drop = createDropHandling(store, { app, browser: async () => true })
    const doc = page(field)
    drop.install(doc)

    fire(doc, 'dragenter', uris)
    fire(doc, 'dragover', uris)
    expect([drop.state.dragging, drop.state.over]).toEqual([true, field])
    fire(doc, 'drop', uris)
    expect(drop.state.dragging).toBe(false)
    await vi.waitFor(() => expect(calls.filter(([n]) => n === 'CheckDroppedPath')).toHaveLength(uris.length))
    await vi.waitFor(() =>
      expect({
        sourceFile: store.sourceFile,
        front: store.beidseitig.frontPdf,
        back: store.beidseitig.backPdf,
        message: drop.state.messages[field ?? 'file'],
      }).toEqual(want),
    )
  })
})

// The open editor asks what to do with a dropped PDF: the source field stays
// the file the editor shows until the user has chosen.
it('a PDF dropped while the editor is open goes to the editor, not to the source field', async () => {
  const { app } = fakeApp({ CheckDroppedPath: '' })
  const store = createStore(app)
  store.sourceFile = '/scan/offen.pdf'
  const drop = createDropHandling(store, { app, browser: async () => true })
  const doc = page(null)
  drop.install(doc)
  const taken = []
  const release = takeDropsInEditor((path) => taken.push(path))
  fire(doc, 'drop', ['file:///scan/neu.pdf'])
  await vi.waitFor(() => expect(taken).toEqual(['/scan/neu.pdf']))
  expect(store.sourceFile).toBe('/scan/offen.pdf')
  // Closed again, the editor takes nothing more.
  release()
  fire(doc, 'drop', ['file:///scan/danach.pdf'])
  await vi.waitFor(() => expect(store.sourceFile).toBe('/scan/danach.pdf'))
  expect(taken).toEqual(['/scan/neu.pdf'])
})
