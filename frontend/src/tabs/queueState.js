// The shared queue's state as the automation tab shows it, from the answer of
// App.GetQueueStatus: one line of counts, one line per running job.

/**
 * @param {string} path
 * @returns {string} the file name of a path
 */
function fileName(path) {
  const at = path.lastIndexOf('/')
  return at < 0 ? path : path.slice(at + 1)
}

/**
 * @param {any} status the answer of GetQueueStatus
 * @returns {{ counts: string, running: string[], failed: string[] }}
 */
export function queueSummary(status) {
  const running = Array.isArray(status?.running) ? status.running : []
  const dead = Array.isArray(status?.lastDead) ? status.lastDead : []
  return {
    counts:
      `${status?.waiting ?? 0} wartend · ${running.length} in Arbeit · ` +
      `${status?.done ?? 0} erledigt · ${status?.dead ?? 0} fehlgeschlagen`,
    running: running.map((r) => `${r.worker}: ${fileName(String(r.source ?? ''))}`),
    failed: dead.map((d) => {
      const reasons = Array.isArray(d.reasons) ? d.reasons : []
      return `${fileName(String(d.source ?? ''))} (${d.kind}): ${reasons[reasons.length - 1] ?? ''}`
    }),
  }
}
