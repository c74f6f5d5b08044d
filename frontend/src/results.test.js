import { describe, expect, it } from 'vitest'
import { reactive } from 'vue'
import { fakeApp } from './testing.js'
import { cancelRun, closeResults, describeReport, openResults, subscribeReports } from './results.js'

const report = {
  ok: true,
  cancelled: false,
  summary: '2 von 4 Dateien geschrieben, 1 fehlgeschlagen, 1 übersprungen',
  documents: [
    { part: 1, status: 'written', source: '/scan/Stapel.pdf', path: '/ablage/Stapel_part1.pdf', name: 'Stapel_part1.pdf', pages: 3, trayFolder: '' },
    { part: 2, status: 'failed', source: '/scan/Stapel.pdf', path: '/ablage/Stapel_part2.pdf', pages: 1, error: { kind: 'disk-full', message: 'Kein Speicherplatz mehr frei\nDetails: x' } },
    { part: 3, status: 'skipped', source: '/scan/Stapel.pdf', path: '/ablage/Stapel_part3.pdf', reason: 'Datei existiert bereits' },
    { part: 4, status: 'written', source: '/scan/Stapel.pdf', path: '/ablage/Rechnungen/RE_17.pdf', name: 'RE_17.pdf', pages: 2, trayFolder: '/ablage/Rechnungen' },
  ],
  warnings: [{ part: 4, page: 7, error: { message: 'Seite nicht lesbar' } }],
  files: [],
}

describe('results view', () => {
  it('lists written files with folder, pages and tray, and failures with their reason', () => {
    const view = describeReport(report)
    expect(view.written).toEqual([
      { part: 1, name: 'Stapel_part1.pdf', path: '/ablage/Stapel_part1.pdf', folder: '/ablage', pages: 3, tray: '', source: 'Stapel.pdf' },
      { part: 4, name: 'RE_17.pdf', path: '/ablage/Rechnungen/RE_17.pdf', folder: '/ablage/Rechnungen', pages: 2, tray: '/ablage/Rechnungen', source: 'Stapel.pdf' },
    ])
    expect(view.failed).toEqual([{ part: 2, name: 'Stapel_part2.pdf', source: 'Stapel.pdf', reason: 'Kein Speicherplatz mehr frei\nDetails: x' }])
    expect(view.skipped.map((s) => s.reason)).toEqual(['Datei existiert bereits'])
    expect(view.warnings).toEqual([{ part: 4, page: 7, reason: 'Seite nicht lesbar' }])
    expect(view.summary).toBe(report.summary)
    expect(view.notStarted).toEqual([])
  })

  it('a cancelled batch lists each file it wrote and the files it did not start', () => {
    const view = describeReport({
      ok: false,
      cancelled: true,
      documents: [],
      files: [
        { source: '/scan/a.pdf', written: 2, failed: 0 },
        { source: '/scan/b.pdf', written: 1, failed: 0 },
      ],
      notStarted: ['/scan/c.pdf', '/scan/d.pdf'],
    })
    expect(view.files.map((f) => [f.name, f.written, f.reason])).toEqual([['a.pdf', 2, ''], ['b.pdf', 1, '']])
    expect(view.notStarted).toEqual(['c.pdf', 'd.pdf'])
  })

  it('opens by itself on a report that needs attention, on request otherwise; cancel asks the backend', async () => {
    const handlers = {}
    const state = reactive({ report: null, visible: false, cancelling: false })
    subscribeReports(state, (name, fn) => (handlers[name] = fn))
    handlers['process:report']({ ...report, ok: false })
    expect(state.visible).toBe(true)
    expect(describeReport(state.report).ok).toBe(false)
    closeResults(state)
    expect(state.visible).toBe(false)

    const clean = { ok: true, summary: '1 Datei geschrieben', documents: [{ part: 1, status: 'written', path: '/a/x.pdf', pages: 2 }] }
    handlers['process:report'](clean)
    expect(state.visible).toBe(false)
    expect(state.report).toEqual(clean)
    openResults(state)
    expect(state.visible).toBe(true)

    const { app, calls } = fakeApp()
    await cancelRun(app, state)
    expect(calls).toEqual([['CancelRun']])
    expect(state.cancelling).toBe(true)
  })
})
