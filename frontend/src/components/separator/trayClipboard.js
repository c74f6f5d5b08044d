// "QR-Code kopieren" of a tray: the sheet's content as HTML, plain text and
// a PNG of its QR code, written to the clipboard in one go, with the PNG
// alone as the fallback where the clipboard refuses the richer set.

import QRCode from 'qrcode'
import { errorText } from '../../api/backend.js'
import { qrOptions, trayClipboardHtml, trayClipboardText, trayCode } from './sheets.js'

function browserClipboard() {
  return {
    makeCanvas: () => document.createElement('canvas'),
    drawQr: (canvas, text, options) => QRCode.toCanvas(canvas, text, options),
    clipboard: globalThis.navigator?.clipboard,
    ClipboardItem: globalThis.ClipboardItem,
  }
}

const pngBlobOf = (canvas) =>
  new Promise((resolve) => {
    try {
      canvas.toBlob((blob) => resolve(blob), 'image/png')
    } catch {
      resolve(null)
    }
  })

export async function copyTrayQr(tray, store, env = browserClipboard()) {
  const { id, name } = tray
  const canvas = env.makeCanvas()
  try {
    await env.drawQr(canvas, trayCode(id), qrOptions(2))
  } catch (err) {
    store.addLog(`QR-Code konnte nicht generiert werden: ${errorText(err)}`, 'error')
    return
  }
  let pngUrl = ''
  try {
    pngUrl = canvas.toDataURL('image/png')
  } catch {
    // reported below together with a missing image file
  }
  const png = await pngBlobOf(canvas)
  if (!png || !pngUrl.startsWith('data:image/png')) {
    store.addLog('QR-Code-Generierung fehlgeschlagen.', 'error')
    return
  }

  const write = (items) => {
    if (!env.clipboard || !env.ClipboardItem) throw new Error('Zwischenablage nicht verfügbar')
    return env.clipboard.write([new env.ClipboardItem(items)])
  }
  try {
    await write({
      'text/html': new Blob([trayClipboardHtml(id, name, pngUrl)], { type: 'text/html' }),
      'text/plain': new Blob([trayClipboardText(id, name)], { type: 'text/plain' }),
      'image/png': png,
    })
    store.addLog(`Ablage ${id} ("${name}") Trennseiten-Inhalt kopiert! (Inkl. Text & QR-Code)`, 'success')
  } catch {
    try {
      await write({ 'image/png': png })
      store.addLog(`QR-Code für Ablage ${id} kopiert! (Text-Kopieren fehlgeschlagen)`, 'info')
    } catch {
      store.addLog('Fehler beim Kopieren in die Zwischenablage.', 'error')
    }
  }
}
