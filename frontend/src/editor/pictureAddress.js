// The bridge's address of a small picture of page `page` (from 1) of the PDF
// at `path`, `width` pixels wide, cut by the engine from the scan.
export const pictureAddress = (path, page, width) =>
  `/api/pdf/page?path=${encodeURIComponent(path)}&page=${page}&width=${width}`
