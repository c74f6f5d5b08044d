// The window is maximised while the editor is open and restored when it
// closes.

import { onBeforeUnmount, onMounted } from 'vue'
import { App } from '../api/backend.js'

async function windowCall(op) {
  try {
    await App[op]()
  } catch (err) {
    console.error(`${op} fehlgeschlagen:`, err)
  }
}

export function useWindowMaximised() {
  onMounted(() => windowCall('WindowMaximise'))
  onBeforeUnmount(() => windowCall('WindowUnmaximise'))
}
