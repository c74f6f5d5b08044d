// The pieces of a PDF that pdf.js asks for, fetched in few requests. When a
// scan is opened pdf.js asks for every page object at once, hundreds of small
// pieces spread across the file; one request each would cost more than the
// bytes. Pieces asked for while `lanes` requests are under way wait and go
// together in the next one (at most `maxBytes` a request).
//
//   fetchPieces([[begin, end], ...]) -> Uint8Array of the pieces one after another
//   deliver(begin, bytes)            called once for every piece asked for
//   fail(err)                        called once when a request fails; nothing
//                                    more is fetched or delivered after that

export function createPieceFetcher({ fetchPieces, deliver, fail, lanes = 2, maxBytes = 16 << 20 }) {
  let waiting = [] // [begin, end], in the order asked for
  let underWay = 0
  let scheduled = false
  let stopped = false

  function nextBatch() {
    const batch = []
    let bytes = 0
    while (waiting.length) {
      const [begin, end] = waiting[0]
      if (batch.length && bytes + (end - begin) > maxBytes) break
      batch.push(waiting.shift())
      bytes += end - begin
    }
    return { batch, bytes }
  }

  async function run(batch, bytes) {
    const data = await fetchPieces(batch)
    if (stopped) return
    if (data.length !== bytes) throw new Error(`${data.length} statt ${bytes} Bytes erhalten`)
    let at = 0
    for (const [begin, end] of batch) {
      deliver(begin, data.subarray(at, at + end - begin))
      at += end - begin
    }
  }

  function pump() {
    scheduled = false
    while (!stopped && underWay < lanes && waiting.length) {
      const { batch, bytes } = nextBatch()
      underWay++
      run(batch, bytes)
        .catch((err) => {
          if (stopped) return
          stop()
          fail(err)
        })
        .finally(() => {
          underWay--
          pump()
        })
    }
  }

  function stop() {
    stopped = true
    waiting = []
  }

  return {
    // Pieces asked for in the same turn of the event loop go out together.
    want(begin, end) {
      if (stopped) return
      waiting.push([begin, end])
      if (!scheduled) {
        scheduled = true
        setTimeout(pump, 0)
      }
    },
    stop,
  }
}
