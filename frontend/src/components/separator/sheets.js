// What the printed separator sheets carry. The analysis recognises exactly
// these texts, and the sheet PDF the program ships carries the same ones:
// the standard sheet splits by its QR content or by the printed marker, a
// tray sheet routes the document before it into tray n.

export const MARKER = '$DEZEDUDUDI$'
export const STANDARD_QR = 'TRENNEN'

export const trayCode = (id) => `${MARKER}ABLAGE${id}$`

// Options for the qrcode package: black on white, high error correction so
// a smudged or slightly skewed print still reads.
export function qrOptions(margin, width = 256) {
  return { width, margin, errorCorrectionLevel: 'H', color: { dark: '#000000', light: '#ffffff' } }
}

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }
export const escapeHtml = (text) => String(text).replace(/[&<>"']/g, (c) => HTML_ESCAPES[c])

// The plain-text form of a tray sheet for the clipboard.
export function trayClipboardText(id, name) {
  return [
    'PDF-Zerlino',
    'Dokumententrennung',
    `Ablage ${id}`,
    `Eigene Bezeichnung: ${name}`,
    `Steuercode: ${trayCode(id)}`,
    `[QR-Code: zerlino:ablage:${id}]`,
  ].join('\n')
}

// The HTML form: a card that pastes into a word processor or a mail as the
// sheet in small. The tray name is the user's text and is escaped.
export function trayClipboardHtml(id, name, pngUrl) {
  return (
    '<div style="width:350px;padding:16px;background:#ffffff;border:2px dashed #9ca3af;' +
    'font-family:Arial,Helvetica,sans-serif;color:#111827;text-align:center">' +
    '<h2 style="margin:0 0 4px;font-size:22px">PDF-Zerlino</h2>' +
    '<div style="font-size:15px;font-weight:bold">Dokumententrennung</div>' +
    `<div style="font-size:20px;font-weight:bold;margin:6px 0">Ablage ${id}</div>` +
    '<div style="font-size:10px;text-transform:uppercase;letter-spacing:1px;color:#6b7280">Eigene Bezeichnung:</div>' +
    `<div style="margin:2px 0 10px"><mark style="background:#fef08a;font-family:'Courier New',monospace;` +
    `font-weight:bold;padding:2px 6px">${escapeHtml(name)}</mark></div>` +
    `<img src="${pngUrl}" width="150" height="150" alt="QR-Code Ablage ${id}">` +
    `<div style="font-size:11px;color:#6b7280;margin-top:6px">Steuercode: ${trayCode(id)}</div>` +
    '</div>'
  )
}
