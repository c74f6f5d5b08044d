import { describe, expect, test } from 'vitest'
import { BackendError } from '../api/backend.js'
import { createStore } from '../store.js'
import { fakeApp } from '../testing.js'
import { createRunner } from './run.js'

const chunks = [{ startPage: 1, endPage: 2 }, { startPage: 4, endPage: 5 }]

function setUp(answers = {}, edit = () => {}) {
  const { app, calls } = fakeApp({ PlanRun: { documents: chunks, names: [] }, MergeDuplex: 'Erfolgreich zusammengeführt!', ...answers })
  const store = createStore(app, () => new Date(2026, 0, 2, 9, 0, 0))
  store.sourceFile = '/scan/Stapel.pdf'
  store.config.defaultOutputFolder = '/ablage'
  edit(store)
  const busy = []
  const said = []
  const sounds = []
  const editors = []
  const shell = { browser: false }
  const runner = createRunner({
    store,
    app,
    run: { start: () => busy.push('start'), end: () => busy.push('end') },
    playSound: () => sounds.push('play'),
    say: (text, kind = 'error', place = 'actions') => said.push(place === 'actions' ? text : `${place}: ${text}`),
    browser: async () => shell.browser,
    editor: (source, chunks = null) => editors.push(chunks ? [source, chunks] : source),
  })
  const logs = () => store.logs.map((l) => `${l.type}: ${l.msg}`)
  const ops = () => calls.filter(([name]) => name !== 'SaveConfig')
  return { store, runner, calls, ops, busy, said, sounds, logs, editors, shell }
}

describe('Verarbeitung Starten', () => {
  test.each([
    ['no source file', 'trennseite', (s) => (s.sourceFile = ''), 'error: Fehler: Kein Quell-Dokument ausgewählt!'],
    ['no output folder', 'ocr', (s) => (s.config.defaultOutputFolder = ''), 'error: Fehler: Kein Ausgabeordner ausgewählt!'],
    ['duplex without back side', 'beidseitig', (s) => (s.beidseitig.frontPdf = '/v.pdf'), 'error: Bitte wählen Sie Vorder- und Rückseiten-PDFs aus.'],
    [
      'duplex without output folder',
      'beidseitig',
      (s) => {
        Object.assign(s.beidseitig, { frontPdf: '/v.pdf', backPdf: '/r.pdf' })
        s.config.defaultOutputFolder = ''
      },
      'error: Fehler: Kein Ausgabeordner ausgewählt!',
    ],
  ])('refused before any call: %s', async (_, tab, edit, line) => {
    const t = setUp({}, (s) => {
      s.activeTab = tab
      s.config.playSound = true
      edit(s)
    })
    await t.runner.start()
    expect(t.logs()).toEqual([line])
    expect(t.calls).toEqual([])
    expect(t.busy).toEqual([])
    expect(t.sounds).toEqual([])
  })

  test('analyses in the tab mode and shows the preview; confirming splits the kept chunks', async () => {
    const t = setUp({}, (s) => {
      s.activeTab = 'trennseite'
      s.config.detectStamp = true
      s.config.splitPagesCount = 3
      s.config.playSound = true
    })
    await t.runner.start()
    expect(t.ops()).toEqual([['PlanRun', '/scan/Stapel.pdf', '/ablage', 'qr', 3, 'Rechnung, Lieferschein']])
    expect(t.runner.preview).toEqual({ visible: true, chunks, names: [] })
    expect(t.busy).toEqual(['start', 'end'])
    expect(t.sounds).toEqual(['play'])

    await t.runner.confirmPreview()
    expect(t.runner.preview.visible).toBe(false)
    expect(t.ops().at(-1)).toEqual(['ExecuteSplit', '/scan/Stapel.pdf', '/ablage', chunks])
    expect(t.busy).toEqual(['start', 'end', 'start', 'end'])
  })

  test('names the backend planned for archive barcodes reach the preview with smart renaming off', async () => {
    const names = ['ASN00017.pdf', 'Stapel_part2.pdf']
    const t = setUp({ PlanRun: { documents: chunks, names } }, (s) => (s.config.enableSmartRenaming = false))
    await t.runner.start()
    expect(t.runner.preview.names).toEqual(names)
  })

  test('with smart renaming the preview gets the names the split will write, planned for its output folder', async () => {
    const names = ['Rechnung_RE-2024-1187.pdf', 'Stapel_part2_2.pdf']
    const t = setUp({ PlanRun: { documents: chunks, names } }, (s) => (s.config.enableSmartRenaming = true))
    await t.runner.start()
    expect(t.ops()).toEqual([['PlanRun', '/scan/Stapel.pdf', '/ablage', 'auto', 1, 'Rechnung, Lieferschein']])
    expect(t.runner.preview).toEqual({ visible: true, chunks, names })
    expect(t.busy).toEqual(['start', 'end'])
  })

  test('on the tab Visuell the button opens the editor instead of analysing', async () => {
    const t = setUp({}, (s) => (s.activeTab = 'visuell'))
    await t.runner.start()
    expect(t.editors).toEqual(['/scan/Stapel.pdf'])
    expect(t.ops()).toEqual([])
    expect(t.busy).toEqual([])
  })

  test('"Im Editor korrigieren" closes the preview and hands the detected documents to the editor', async () => {
    const t = setUp()
    await t.runner.start()
    t.runner.correctInEditor()
    expect(t.runner.preview.visible).toBe(false)
    expect(t.editors).toEqual([['/scan/Stapel.pdf', chunks]])
    expect(t.ops().map(([n]) => n)).toEqual(['PlanRun'])
  })

  test('with the preview skipped the split follows at once', async () => {
    const t = setUp({}, (s) => (s.config.skipPreview = true))
    await t.runner.start()
    expect(t.ops().map(([n]) => n)).toEqual(['PlanRun', 'ExecuteSplit'])
    expect(t.runner.preview.visible).toBe(false)
    expect(t.logs()).toEqual(['info: Vorschau wird übersprungen. Trennen gestartet...'])
  })

  test('backend errors become log lines with their prefix and the busy flag is cleared', async () => {
    const t = setUp({ PlanRun: new Error('fehler beim Lesen der Seitenanzahl: kaputt'), ExecuteSplit: new Error('voll') })
    await t.runner.start()
    t.runner.preview.chunks = chunks
    await t.runner.confirmPreview()
    t.runner.cancelPreview()
    expect(t.logs()).toEqual([
      'error: Fehler bei Verarbeitung: fehler beim Lesen der Seitenanzahl: kaputt',
      'error: Fehler beim Trennen: voll',
      'info: Vorschau abgebrochen. Es wurden keine Dateien getrennt.',
    ])
    expect(t.said).toEqual(['fehler beim Lesen der Seitenanzahl: kaputt', 'voll']) // beside the button too
    expect(t.busy).toEqual(['start', 'end', 'start', 'end'])
  })

  test('a source or output folder that cannot serve stops the run before the analysis', async () => {
    const t = setUp({ PlanRun: new Error('Die Datei oder der Ordner ist nicht vorhanden\nDetails: Ausgabeordner fehlt: /ablage') })
    await t.runner.start()
    expect(t.ops().map(([n]) => n)).toEqual(['PlanRun'])
    expect(t.logs()).toEqual([
      'error: Fehler bei Verarbeitung: Die Datei oder der Ordner ist nicht vorhanden\nDetails: Ausgabeordner fehlt: /ablage',
    ])
    expect(t.busy).toEqual(['start', 'end'])
  })

  test('a cancelled run is logged as such, not as a failure', async () => {
    const cancelled = new BackendError('Abgebrochen', 'cancelled')
    const t = setUp({ PlanRun: cancelled, ExecuteSplit: cancelled })
    await t.runner.start()
    t.runner.preview.chunks = chunks
    await t.runner.confirmPreview()
    expect(t.logs()).toEqual(['warning: Abgebrochen', 'warning: Abgebrochen'])
    expect(t.said).toEqual([])
    expect(t.busy).toEqual(['start', 'end', 'start', 'end'])
  })

  test('a cancel is known by its kind, not by its text', async () => {
    const t = setUp({ PlanRun: new BackendError('Abgebrochen', 'internal'), ExecuteSplit: new Error('Abgebrochen') })
    await t.runner.start()
    t.runner.preview.chunks = chunks
    await t.runner.confirmPreview()
    expect(t.logs()).toEqual(['error: Fehler bei Verarbeitung: Abgebrochen', 'error: Fehler beim Trennen: Abgebrochen'])
  })

  test('the duplex merge logs the message of its report', async () => {
    const t = setUp({ MergeDuplex: { ok: true, message: 'Erfolgreich zusammengeführt! Gespeichert unter: /ablage/v_Beidseitig.pdf' } }, (s) => {
      s.activeTab = 'beidseitig'
      Object.assign(s.beidseitig, { frontPdf: '/v.pdf', backPdf: '/r.pdf' })
    })
    await t.runner.start()
    expect(t.logs().at(-1)).toEqual('success: Erfolgreich zusammengeführt! Gespeichert unter: /ablage/v_Beidseitig.pdf')
  })

  test('the duplex merge reverses the back pages and logs the answer', async () => {
    const t = setUp({}, (s) => {
      s.activeTab = 'beidseitig'
      s.sourceFile = ''
      s.beidseitig.frontPdf = '/v.pdf'
      s.beidseitig.backPdf = '/r.pdf'
      s.config.rotateBack = true
    })
    await t.runner.start()
    expect(t.ops()).toEqual([['MergeDuplex', '/v.pdf', '/r.pdf', true, true, '']])
    expect(t.logs()).toEqual(['info: Starte Beidseitig-Retter...', 'success: Erfolgreich zusammengeführt!'])
  })
})

describe('automation buttons', () => {
  test.each([
    ['no folder', '', ['qr'], 'Bitte wählen Sie zuerst einen Quellordner aus.'],
    ['no mode', '/eingang', [], 'Bitte wählen Sie mindestens einen Verarbeitungs-Modus aus.'],
  ])('batch run and watcher start refuse with %s', async (_, folder, modes, text) => {
    const t = setUp({}, (s) => Object.assign(s.watcher, { inputFolder: folder, selectedModes: modes }))
    await t.runner.processFolder()
    await t.runner.toggleWatcher()
    expect(t.said).toEqual([text, text])
    expect(t.ops()).toEqual([])
    expect(t.store.watcher.isWatching).toBe(false)
  })

  test('batch run, watcher start and stop send the joined modes; failures are message boxes', async () => {
    const t = setUp({ ProcessFolder: new Error('Ordner fehlt') }, (s) =>
      Object.assign(s.watcher, { inputFolder: '/eingang', selectedModes: ['qr', 'text'] }),
    )
    await t.runner.processFolder()
    await t.runner.toggleWatcher()
    expect(t.store.watcher.isWatching).toBe(true)
    await t.runner.toggleWatcher()
    expect(t.store.watcher.isWatching).toBe(false)
    const args = ['/eingang', 'qr,text', 1, 'Rechnung, Lieferschein']
    expect(t.ops()).toEqual([['ProcessFolder', ...args], ['StartWatcher', ...args], ['StopWatcher']])
    expect(t.said).toEqual(['Fehler: Ordner fehlt'])
    expect(t.busy).toEqual(['start', 'end']) // the batch is a run: busy, cancellable
  })

  test('a failed watcher start leaves it stopped', async () => {
    const t = setUp({ StartWatcher: new Error('Kein Standard-Ausgabeordner in den Einstellungen festgelegt') }, (s) =>
      Object.assign(s.watcher, { inputFolder: '/eingang', selectedModes: ['auto'] }),
    )
    await t.runner.toggleWatcher()
    expect(t.store.watcher.isWatching).toBe(false)
    expect(t.said).toEqual(['Fehler: Kein Standard-Ausgabeordner in den Einstellungen festgelegt'])
  })
})

describe('Ausgabeordner öffnen', () => {
  test.each([
    ['no folder set', '', false, null, [], ['Es ist kein Ausgabeordner festgelegt.']],
    ['in a browser: says where the folder is', '/ablage', true, null, [], ['Der Ausgabeordner liegt hier: /ablage']],
    ['window: opened', '/ablage', false, null, [['OpenOutputFolder', '/ablage']], []],
    [
      'window: the failure is said',
      '/ablage',
      false,
      new Error('Fehler: exit status 3, Output: '),
      [['OpenOutputFolder', '/ablage']],
      ['Der Ausgabeordner /ablage lässt sich nicht öffnen: Fehler: exit status 3, Output: '],
    ],
  ])('%s', async (_, folder, browser, failure, ops, said) => {
    const t = setUp(failure ? { OpenOutputFolder: failure } : {}, (s) => (s.config.defaultOutputFolder = folder))
    t.shell.browser = browser
    await t.runner.openOutputFolder()
    expect(t.ops()).toEqual(ops)
    expect(t.said).toEqual(said)
  })

  test('"Ausgabe öffnen" answers beside its own button', async () => {
    const t = setUp({}, (s) => (s.config.defaultOutputFolder = ''))
    await t.runner.openOutputFromWatcherTab()
    expect(t.said).toEqual(['watcher-output: Es ist kein Ausgabeordner festgelegt.'])
  })
})
