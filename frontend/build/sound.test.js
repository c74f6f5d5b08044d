import { expect, it } from 'vitest'
import { makeProcessingWav } from './sound.js'

it('makes a 16-bit stereo 44.1 kHz PCM WAV of about 3.5 seconds that is not silent', () => {
  const wav = makeProcessingWav()
  expect(wav.toString('ascii', 0, 4)).toBe('RIFF')
  expect(wav.toString('ascii', 8, 16)).toBe('WAVEfmt ')
  expect(wav.readUInt16LE(20)).toBe(1)
  expect(wav.readUInt16LE(22)).toBe(2)
  expect(wav.readUInt32LE(24)).toBe(44100)
  expect(wav.readUInt16LE(34)).toBe(16)
  const dataBytes = wav.readUInt32LE(40)
  expect(wav.length).toBe(44 + dataBytes)
  expect(dataBytes / (44100 * 4)).toBeCloseTo(3.5, 2)
  let peak = 0
  for (let i = 44; i < wav.length; i += 2) peak = Math.max(peak, Math.abs(wav.readInt16LE(i)))
  // Loud enough to hear, with room for the UI's gain of 2.
  expect(peak).toBeGreaterThan(3000)
  expect(peak).toBeLessThan(16384)
})
