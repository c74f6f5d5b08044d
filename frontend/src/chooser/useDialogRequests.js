// The backend's requests for the page's own chooser, oldest first: each is
// shown in turn until it is answered here or closed by the backend.
// `subscribe(handler)` delivers {type: 'open', request} and {type: 'closed', id}
// and returns the function that unsubscribes.

import { computed, onMounted, onUnmounted, ref } from 'vue'
import { post } from '../api/backend.js'
import { onDialogRequest } from '../api/events.js'

export function useDialogRequests({ subscribe = onDialogRequest, send = (body) => post('/api/dialog/answer', body) } = {}) {
  const requests = ref([])
  const request = computed(() => requests.value[0] ?? null)

  // Answers the request shown with `path` (null: cancelled).
  async function answer(path) {
    const id = request.value.id
    requests.value = requests.value.filter((r) => r.id !== id)
    try {
      await send({ id, path })
    } catch (err) {
      console.error('Dialogantwort nicht angekommen:', err)
    }
  }

  let unsubscribe = null
  onMounted(() => {
    unsubscribe = subscribe((message) => {
      if (message.type === 'open') {
        if (!requests.value.some((r) => r.id === message.request.id)) requests.value.push(message.request)
      } else {
        requests.value = requests.value.filter((r) => r.id !== message.id)
      }
    })
  })
  onUnmounted(() => unsubscribe?.())

  return { request, answer }
}
