import { describe, expect, it } from 'vitest'
import { createStore } from '../../store.js'
import { fakeApp } from '../../testing.js'
import { copyTrayQr } from './trayClipboard.js'
import { trayClipboardHtml, trayClipboardText, trayCode } from './sheets.js'

class FakeClipboardItem {
  constructor(items) {
    this.types = Object.keys(items)
    this.items = items
  }
}

// A browser stand-in: the clipboard takes an item when `accept(item)`
// says so; `canvas` overrides parts of the canvas.
function environment({ accept = () => true, drawError = null, canvas = {} } = {}) {
  const written = []
  const drawn = []
  return {
    written,
    drawn,
    env: {
      makeCanvas: () => ({
        toDataURL: () => 'data:image/png;base64,iVBOR',
        toBlob: (cb) => cb(new Blob(['png'], { type: 'image/png' })),
        ...canvas,
      }),
      drawQr: async (_, text, options) => {
        if (drawError) throw drawError
        drawn.push([text, options.width, options.margin])
      },
      clipboard: {
        write: async (items) => {
          if (!items.every(accept)) throw new Error('NotAllowedError')
          written.push(...items)
        },
      },
      ClipboardItem: FakeClipboardItem,
    },
  }
}

const tray = { id: 2, name: 'Post', path: '/ablage/post', enabled: true }

describe('QR-Code kopieren', () => {
  it('writes HTML, text and PNG of the tray sheet in one item', async () => {
    const store = createStore(fakeApp().app)
    const { env, written, drawn } = environment()
    await copyTrayQr(tray, store, env)
    expect(drawn).toEqual([['$DEZEDUDUDI$ABLAGE2$', 256, 2]])
    expect(written).toHaveLength(1)
    expect(written[0].types).toEqual(['text/html', 'text/plain', 'image/png'])
    expect(await written[0].items['text/plain'].text()).toBe(
      'PDF-Zerlino\nDokumententrennung\nAblage 2\nEigene Bezeichnung: Post\nSteuercode: $DEZEDUDUDI$ABLAGE2$\n[QR-Code: zerlino:ablage:2]',
    )
    const html = await written[0].items['text/html'].text()
    expect(html).toContain('<img src="data:image/png;base64,iVBOR" width="150" height="150"')
    expect(html).toContain('Steuercode: $DEZEDUDUDI$ABLAGE2$')
    expect(store.logs.map((l) => [l.msg, l.type])).toEqual([
      ['Ablage 2 ("Post") Trennseiten-Inhalt kopiert! (Inkl. Text & QR-Code)', 'success'],
    ])
  })

  const pngOnly = (item) => item.types.length === 1 && item.types[0] === 'image/png'
  it.each([
    ['the rich set is refused', { accept: pngOnly }, [['image/png']], ['QR-Code für Ablage 2 kopiert! (Text-Kopieren fehlgeschlagen)', 'info']],
    ['everything is refused', { accept: () => false }, [], ['Fehler beim Kopieren in die Zwischenablage.', 'error']],
    ['no PNG file', { canvas: { toBlob: (cb) => cb(null) } }, [], ['QR-Code-Generierung fehlgeschlagen.', 'error']],
    ['no PNG address', { canvas: { toDataURL: () => 'data:,' } }, [], ['QR-Code-Generierung fehlgeschlagen.', 'error']],
    ['drawing fails', { drawError: new Error('Text zu lang') }, [], ['QR-Code konnte nicht generiert werden: Text zu lang', 'error']],
  ])('%s', async (_, options, writtenTypes, line) => {
    const store = createStore(fakeApp().app)
    const { env, written } = environment(options)
    await copyTrayQr(tray, store, env)
    expect(written.map((i) => i.types)).toEqual(writtenTypes)
    expect(store.logs.map((l) => [l.msg, l.type])).toEqual([line])
  })

  it('escapes the tray name in the HTML form and keeps it as typed in the text form', () => {
    const name = '<b>Müller & Söhne</b>'
    expect(trayClipboardHtml(3, name, 'data:x')).toContain('&lt;b&gt;Müller &amp; Söhne&lt;/b&gt;')
    expect(trayClipboardText(3, name)).toContain(`Eigene Bezeichnung: ${name}`)
    expect(trayCode(3)).toBe('$DEZEDUDUDI$ABLAGE3$')
  })
})
