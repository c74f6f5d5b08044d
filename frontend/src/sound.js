// The processing sound, played when "Verarbeitung Starten" starts a run and
// config.playSound is on. Failures become log lines; the run goes on.

import soundUrl from 'virtual:processing-sound'
import { errorText } from './api/backend.js'

let context = null

export async function playProcessingSound(store) {
  try {
    context ??= new AudioContext()
  } catch (err) {
    store.addLog(`WebAudio API fehler: ${errorText(err)}`, 'error')
    return
  }
  try {
    const bytes = await (await fetch(soundUrl)).arrayBuffer()
    const buffer = await context.decodeAudioData(bytes)
    const source = context.createBufferSource()
    const gain = context.createGain()
    gain.gain.value = 2
    source.buffer = buffer
    source.connect(gain).connect(context.destination)
    source.start()
  } catch (err) {
    store.addLog(`Audio fehler: ${errorText(err)}`, 'error')
  }
}
