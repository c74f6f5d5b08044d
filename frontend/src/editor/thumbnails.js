// Renders page pictures when they come into view, a few at a time, so a long
// scan shows its first pages at once and never holds more than the pictures
// the user has seen. Each lane owns one reused canvas. The first picture is
// drawn alone: the pages share one worker, and a second page drawn beside it
// would only make the first one come later.

export function createRenderQueue({ lanes = 2, makeCanvas = () => document.createElement('canvas') } = {}) {
  const waiting = new Map() // key -> job, in the order asked for
  const canvases = Array.from({ length: lanes }, makeCanvas)
  let stopped = false
  let firstDone = false

  function pump() {
    while (!stopped && canvases.length && waiting.size && (firstDone || canvases.length === lanes)) {
      const [key, job] = waiting.entries().next().value
      waiting.delete(key)
      const canvas = canvases.pop()
      Promise.resolve()
        .then(() => job(canvas))
        .catch((err) => console.error('Seite nicht gezeichnet:', err))
        .finally(() => {
          firstDone = true
          canvases.push(canvas)
          pump()
        })
    }
  }

  return {
    // Asks for `job(canvas)` to run once; a key already waiting keeps its place.
    want(key, job) {
      if (!waiting.has(key)) waiting.set(key, job)
      pump()
    },
    // The picture left the view before its turn came.
    drop(key) {
      waiting.delete(key)
    },
    stop() {
      stopped = true
      waiting.clear()
    },
  }
}
