// Synthesises the processing sound: a short rising three-tone chime over a
// soft paper swish, as a 16-bit stereo PCM WAV at 44.1 kHz (about 3.5 s).
// Runs at build time; the UI embeds the result as a data address.

export const SAMPLE_RATE = 44100
export const CHANNELS = 2
export const SECONDS = 3.5

export function makeProcessingWav() {
  const frames = Math.round(SAMPLE_RATE * SECONDS)
  const dataBytes = frames * CHANNELS * 2
  const wav = Buffer.alloc(44 + dataBytes)
  wav.write('RIFF', 0, 'ascii')
  wav.writeUInt32LE(36 + dataBytes, 4)
  wav.write('WAVE', 8, 'ascii')
  wav.write('fmt ', 12, 'ascii')
  wav.writeUInt32LE(16, 16) // fmt chunk size
  wav.writeUInt16LE(1, 20) // PCM
  wav.writeUInt16LE(CHANNELS, 22)
  wav.writeUInt32LE(SAMPLE_RATE, 24)
  wav.writeUInt32LE(SAMPLE_RATE * CHANNELS * 2, 28)
  wav.writeUInt16LE(CHANNELS * 2, 32)
  wav.writeUInt16LE(16, 34)
  wav.write('data', 36, 'ascii')
  wav.writeUInt32LE(dataBytes, 40)

  // Notes: start time (s), frequency (Hz), pan (-1 left .. 1 right).
  const notes = [
    [0.35, 523.25, -0.35],
    [0.6, 659.25, 0.0],
    [0.85, 783.99, 0.35],
    [1.1, 1046.5, 0.0],
  ]
  let seed = 0x2545f491
  const noise = () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0
    return (seed / 0xffffffff) * 2 - 1
  }
  let low = 0
  for (let i = 0; i < frames; i++) {
    const t = i / SAMPLE_RATE
    let left = 0
    let right = 0
    // Swish: low-passed noise swelling and fading over the first 0.6 s.
    low += 0.08 * (noise() - low)
    const swish = t < 0.6 ? Math.sin((Math.PI * t) / 0.6) ** 2 * low * 0.5 : 0
    left += swish
    right += swish
    for (const [start, freq, pan] of notes) {
      if (t < start) continue
      const d = t - start
      const attack = Math.min(1, d / 0.008)
      const env = attack * Math.exp(-d * 2.2)
      const tone = env * (Math.sin(2 * Math.PI * freq * d) + 0.3 * Math.sin(2 * Math.PI * freq * 2.01 * d) * Math.exp(-d * 4))
      left += tone * 0.11 * (1 - pan)
      right += tone * 0.11 * (1 + pan)
    }
    const fade = t > SECONDS - 0.3 ? (SECONDS - t) / 0.3 : 1
    wav.writeInt16LE(Math.round(Math.max(-1, Math.min(1, left * fade)) * 32767), 44 + i * 4)
    wav.writeInt16LE(Math.round(Math.max(-1, Math.min(1, right * fade)) * 32767), 46 + i * 4)
  }
  return wav
}
