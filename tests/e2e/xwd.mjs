// Screenshots of an X display for the window test: `xwd -root` output
// decoded, cropped and written as PNG (no image tools needed).

import { execFileSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { deflateSync } from 'node:zlib'

export function grabScreen(display) {
  const xwd = execFileSync('xwd', ['-root', '-silent', '-display', display], { maxBuffer: 64 << 20 })
  const h = (i) => xwd.readUInt32BE(i * 4)
  const headerSize = h(0)
  const [width, height, byteOrder, bitsPerPixel, bytesPerLine] = [h(4), h(5), h(7), h(11), h(12)]
  const [redMask, greenMask, blueMask, ncolors] = [h(14), h(15), h(16), h(19)]
  // Packed 24-bit pixels occur too (rows still padded to bytes_per_line).
  const bytesPerPixel = bitsPerPixel / 8
  if (bytesPerPixel !== 3 && bytesPerPixel !== 4) throw new Error(`unexpected xwd pixel size ${bitsPerPixel}`)
  const data = headerSize + ncolors * 12
  const shifts = [redMask, greenMask, blueMask].map((m) => 31 - Math.clz32(m & -m))
  return {
    width,
    height,
    pixel(x, y) {
      const at = data + y * bytesPerLine + x * bytesPerPixel
      const v = byteOrder === 0 ? xwd.readUIntLE(at, bytesPerPixel) : xwd.readUIntBE(at, bytesPerPixel)
      return [redMask, greenMask, blueMask].map((m, i) => (v & m) >>> shifts[i])
    },
  }
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})

function crc32(buf) {
  let c = 0xffffffff
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function chunk(type, body) {
  const out = Buffer.alloc(12 + body.length)
  out.writeUInt32BE(body.length, 0)
  out.write(type, 4, 'ascii')
  body.copy(out, 8)
  out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length)
  return out
}

export function writePng(file, screen, { x, y, width, height }) {
  const raw = Buffer.alloc((width * 3 + 1) * height)
  for (let row = 0; row < height; row++) {
    const at = row * (width * 3 + 1)
    for (let col = 0; col < width; col++) {
      const [r, g, b] = screen.pixel(x + col, y + row)
      raw[at + 1 + col * 3] = r
      raw[at + 2 + col * 3] = g
      raw[at + 3 + col * 3] = b
    }
  }
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(width, 0)
  ihdr.writeUInt32BE(height, 4)
  ihdr[8] = 8 // bit depth
  ihdr[9] = 2 // RGB
  writeFileSync(
    file,
    Buffer.concat([
      Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
      chunk('IHDR', ihdr),
      chunk('IDAT', deflateSync(raw)),
      chunk('IEND', Buffer.alloc(0)),
    ]),
  )
}
