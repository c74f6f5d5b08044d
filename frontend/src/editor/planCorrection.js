// The preview's plan as the editor corrected it. The editor opened from the
// preview shows the plan's documents cut and cleaned; what the user changes
// there (a cut moved, added or removed, a page moved or deleted) changes the
// plan, and the plan is written as every run is: with its tray folders, smart
// names, blank pages and turns.
//
//   correctPlan(plan, documents, { source, removeBlank }) -> DocumentChunk list, or null
//
// plan:      the DocumentChunk list of the analysis (what the preview showed)
// documents: the editor's documents, [{ pages: [{ pageNum, rotation, sourceFile }] }]
//
// A document whose pages are exactly those the plan's document kept is that
// document, unchanged. Any other takes its tray folder, route and reason from
// the plan's document that most of its pages came from (on a tie, the one of
// its first page) and names its pages; the blank pages and turns of those
// pages go with them. A plan document the editor shows no page of because
// the split would have written none (a separator alone, blank pages only)
// stays at its place, so the part numbers of the others do not move.
//
// null when the editor's documents are more than a plan can hold: a page of
// another file or one turned by hand. They are then written as the editor's
// own documents.

// The pages of a plan document in output order.
export function pagesOf(chunk) {
  if (Array.isArray(chunk.pages) && chunk.pages.length > 0) return [...chunk.pages]
  const pages = []
  for (let p = chunk.startPage; p <= chunk.endPage; p++) pages.push(p)
  return pages
}

// The pages the editor starts a plan document with: its pages, less its blank
// ones when the split removes blank pages.
function keptPagesOf(chunk, removeBlank) {
  const blank = new Set(removeBlank ? (chunk.blankPages ?? []) : [])
  return pagesOf(chunk).filter((p) => !blank.has(p))
}

const sameList = (a, b) => a.length === b.length && a.every((v, i) => v === b[i])

export function correctPlan(plan, documents, { source = '', removeBlank = false } = {}) {
  const foreign = documents.some((d) =>
    d.pages.some((p) => (p.sourceFile && p.sourceFile !== source) || ((p.rotation ?? 0) % 360 !== 0)),
  )
  if (foreign) return null

  const owner = new Map() // page -> index of its plan document
  const blank = new Set()
  const turned = new Map() // page -> angle
  plan.forEach((chunk, i) => {
    for (const p of pagesOf(chunk)) if (!owner.has(p)) owner.set(p, i)
    for (const p of chunk.blankPages ?? []) blank.add(p)
    for (const [p, angle] of Object.entries(chunk.rotatedPages ?? {})) turned.set(Number(p), angle)
  })

  const shown = new Set(documents.flatMap((d) => d.pages.map((p) => p.pageNum)))
  // Plan documents the editor cannot show: they keep their place.
  const unseen = plan
    .map((chunk, i) => ({ chunk, i }))
    .filter(({ chunk }) => keptPagesOf(chunk, removeBlank).length === 0 && !pagesOf(chunk).some((p) => shown.has(p)))

  const corrected = []
  let next = 0 // the first unseen plan document not placed yet
  const placeUnseenBefore = (index) => {
    while (next < unseen.length && unseen[next].i < index) corrected.push(unseen[next++].chunk)
  }

  for (const doc of documents) {
    const pages = doc.pages.map((p) => p.pageNum)
    const from = originOf(pages, owner)
    placeUnseenBefore(from ?? Infinity)
    const origin = from === undefined ? null : plan[from]
    if (origin && sameList(pages, keptPagesOf(origin, removeBlank))) {
      corrected.push(origin)
      continue
    }
    const rotatedPages = {}
    for (const p of pages) if (turned.has(p)) rotatedPages[p] = turned.get(p)
    corrected.push({
      startPage: pages[0],
      endPage: pages[pages.length - 1],
      pages,
      route: origin?.route ?? '',
      reason: origin?.reason ?? 'Manueller Schnitt',
      foundSearchWord: origin?.foundSearchWord ?? '',
      isBlankPage: pages.every((p) => blank.has(p)),
      rotatedPages,
      blankPages: pages.filter((p) => blank.has(p)).sort((a, b) => a - b),
      targetFolder: origin?.targetFolder ?? '',
      // A split's cause (a code, a page number) stays with a document that
      // still begins on the page its plan document began on.
      ...causeBeginningAt(plan, pages[0], removeBlank),
    })
  }
  placeUnseenBefore(Infinity)
  return corrected
}

function causeBeginningAt(plan, page, removeBlank) {
  const start = plan.find((c) => c.cause?.kind && keptPagesOf(c, removeBlank)[0] === page)
  return start ? { cause: start.cause } : {}
}

// The plan document most of `pages` came from; on a tie the one of the first
// of them. undefined when none of them was in a plan document.
function originOf(pages, owner) {
  const counts = new Map()
  for (const p of pages) {
    const i = owner.get(p)
    if (i !== undefined) counts.set(i, (counts.get(i) ?? 0) + 1)
  }
  let best
  let most = 0
  const first = owner.get(pages[0])
  for (const [i, n] of counts) {
    if (n > most || (n === most && i === first)) {
      best = i
      most = n
    }
  }
  return best
}
