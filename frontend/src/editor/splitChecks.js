// Cuts of the analysis the user should check in the editor: a document found
// by its running page number ("Seite 1 von 3") begins where the text says, a
// guess the page itself does not prove. The cut before such a document is
// marked; the user keeps it (accepts) or clicks it away (removes), as any cut.
//
//   checkedCuts(chunks) -> Set of original page numbers after which the cut is marked
//
// Keyed by the page before the cut, so the mark stays with its page when
// pages before it are moved or deleted.
export function checkedCuts(chunks) {
  const marks = new Set()
  const documents = (chunks ?? []).filter((c) => c.startPage <= c.endPage)
  documents.forEach((c, u) => {
    if (u > 0 && c.cause?.kind === 'pagenumber' && c.startPage > 1) marks.add(c.startPage - 1)
  })
  return marks
}
