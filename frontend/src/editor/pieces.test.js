import { expect, test } from 'vitest'
import { createPieceFetcher } from './pieces.js'

// A file of `size` bytes whose byte at offset i is i % 251, answered by a
// fetch that waits until the test lets it finish.
function slowFile(size) {
  const file = Uint8Array.from({ length: size }, (_, i) => i % 251)
  const requests = []
  const fetchPieces = (pieces) =>
    new Promise((resolve, reject) => {
      requests.push({
        pieces,
        answer: (cut = 0) => {
          const parts = pieces.map(([b, e]) => file.subarray(b, e))
          const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0))
          let at = 0
          for (const p of parts) all.set(p, (at += p.length) - p.length)
          resolve(all.subarray(0, all.length - cut))
        },
        refuse: (text) => reject(new Error(text)),
      })
    })
  return { file, requests, fetchPieces }
}

const tick = () => new Promise((r) => setTimeout(r, 0))

test('pieces asked for while requests are under way go together in the next request, each delivered whole', async () => {
  const { file, requests, fetchPieces } = slowFile(100000)
  const got = new Map()
  const fetcher = createPieceFetcher({
    fetchPieces,
    deliver: (begin, bytes) => got.set(begin, [...bytes]),
    fail: (err) => {
      throw err
    },
    lanes: 2,
    maxBytes: 25050,
  })
  // The first burst (as pdf.js asks for a scan's page objects) goes as one request.
  for (const begin of [90000, 0, 512, 40000]) fetcher.want(begin, begin + 300)
  await tick()
  expect(requests.map((r) => r.pieces)).toEqual([[[90000, 90300], [0, 300], [512, 812], [40000, 40300]]])
  // While it is under way: one more lane, then the rest waits.
  fetcher.want(70000, 90000)
  await tick()
  fetcher.want(1000, 11000)
  fetcher.want(20000, 35000)
  fetcher.want(50000, 50100)
  await tick()
  expect(requests.length).toBe(2)
  requests[0].answer()
  await tick()
  // The waiting pieces up to the byte limit, the last of them in the request after.
  expect(requests.slice(2).map((r) => r.pieces)).toEqual([[[1000, 11000], [20000, 35000]]])
  requests[1].answer()
  await tick()
  expect(requests.slice(3).map((r) => r.pieces)).toEqual([[[50000, 50100]]])
  requests[2].answer()
  requests[3].answer()
  await tick()
  for (const [b, e] of [[90000, 90300], [0, 300], [512, 812], [40000, 40300], [70000, 90000], [1000, 11000], [20000, 35000], [50000, 50100]])
    expect(got.get(b), `${b}-${e}`).toEqual([...file.subarray(b, e)])
})

test('a refused or short answer fails once, and nothing is asked for or delivered after it', async () => {
  for (const spoil of [(r) => r.refuse('Die Datei /scan/a.pdf wurde beim Lesen kürzer'), (r) => r.answer(7)]) {
    const { requests, fetchPieces } = slowFile(5000)
    const delivered = []
    const failures = []
    const fetcher = createPieceFetcher({ fetchPieces, deliver: (b) => delivered.push(b), fail: (e) => failures.push(e.message), lanes: 2 })
    fetcher.want(0, 100)
    await tick()
    fetcher.want(200, 300)
    await tick()
    fetcher.want(400, 500)
    spoil(requests[0])
    await tick()
    requests[1].answer()
    fetcher.want(600, 700)
    await tick()
    expect(failures.length).toBe(1)
    expect(failures[0]).toMatch(/kürzer|statt/)
    expect(delivered).toEqual([])
    expect(requests.length).toBe(2)
  }
})
