// The outcome of the last run that wrote documents, as the backend reports
// it ("process:report"): what was written where, what was left out or failed
// and why. The results view shows it; cancelling a run asks the backend to
// stop at its next page or document.

import { reactive } from 'vue'
import { EventsOn } from './api/events.js'

export function createResults() {
  return reactive({ report: null, visible: false, cancelling: false })
}

// Files, failures and the summary of a report, in the order of its documents.
export function describeReport(report) {
  const documents = report?.documents ?? []
  const baseName = (p) => (p ? p.slice(p.lastIndexOf('/') + 1) : '')
  const folderOf = (p) => (p && p.includes('/') ? p.slice(0, p.lastIndexOf('/')) || '/' : '')
  return {
    ok: report?.ok !== false,
    cancelled: report?.cancelled === true,
    summary: report?.summary ?? '',
    written: documents
      .filter((d) => d.status === 'written')
      .map((d) => ({
        part: d.part,
        name: d.name || baseName(d.path),
        path: d.path,
        folder: folderOf(d.path),
        pages: d.pages,
        tray: d.trayFolder ?? '',
        source: baseName(d.source),
      })),
    failed: documents
      .filter((d) => d.status === 'failed')
      .map((d) => ({ part: d.part, name: baseName(d.path), source: baseName(d.source), reason: d.error?.message ?? '' })),
    skipped: documents
      .filter((d) => d.status === 'skipped')
      .map((d) => ({ part: d.part, name: baseName(d.path), source: baseName(d.source), reason: d.reason ?? '' })),
    files: (report?.files ?? []).map((f) => ({
      name: baseName(f.source),
      written: f.written,
      failed: f.failed,
      reason: f.error?.message ?? '',
    })),
    // Files of a batch that ended before them.
    notStarted: (report?.notStarted ?? []).map(baseName),
    warnings: (report?.warnings ?? []).map((w) => ({
      part: w.part,
      page: w.page,
      reason: w.error?.message ?? '',
    })),
  }
}

// A run that went wrong anywhere (a failure, a skipped document, a warning,
// a cancel) opens the view at once; a clean run only offers it ("Ergebnis").
export function needsAttention(report) {
  const view = describeReport(report)
  return !view.ok || view.cancelled || view.failed.length > 0 || view.skipped.length > 0 || view.warnings.length > 0 ||
    view.files.some((f) => f.reason || f.failed)
}

export function showReport(report, state) {
  state.report = report
  state.visible = needsAttention(report)
  state.cancelling = false
}

export function openResults(state) {
  if (state.report) state.visible = true
}

export function closeResults(state) {
  state.visible = false
}

// "Abbrechen" while a run is busy.
export async function cancelRun(app, state) {
  state.cancelling = true
  try {
    await app.CancelRun()
  } catch (err) {
    state.cancelling = false
    throw err
  }
}

// Made once for the life of the page.
export function subscribeReports(state, on = EventsOn) {
  on('process:report', (report) => showReport(report, state))
}
