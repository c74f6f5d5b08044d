// One folder listing of the page's chooser: the folder shown, its entries,
// the entry picked and why a folder could not be listed. `patterns` (a ref)
// says which files are listed beside the folders; `onListed(path)` hears of
// every folder that could be listed.
//
// A failure empties the listing, so nothing of the folder shown before can be
// chosen by mistake. Only the listing asked for last counts: a slow answer for
// the start folder never replaces the folder the user typed meanwhile.

import { computed, ref } from 'vue'
import { errorText, post } from '../api/backend.js'

export const joinPath = (dir, name) => (dir.endsWith('/') ? dir + name : `${dir}/${name}`)

export function useFolderListing(patterns, { onListed = (_path) => {}, list = (body) => post('/api/files/list', body) } = {}) {
  const folder = ref('') // the folder listed last, '' while none could be listed
  const home = ref('')
  const pathInput = ref('')
  const parent = ref('')
  const entries = ref([])
  const selected = ref('')
  const error = ref('')
  const loading = ref(false)
  const listed = computed(() => folder.value !== '' && !error.value && !loading.value)

  let latest = 0 // the listing asked for last; answers to earlier ones are dropped

  // Lists `path`: true when it could be read, false when not, null when
  // another listing was asked for meanwhile.
  async function show(path) {
    const mine = ++latest
    error.value = ''
    loading.value = true
    try {
      const listing = await list({ path, patterns: patterns.value })
      if (mine !== latest) return null
      folder.value = listing.path
      pathInput.value = listing.path
      parent.value = listing.parent
      home.value = listing.home || home.value
      entries.value = listing.entries
      selected.value = ''
      onListed(listing.path)
      return true
    } catch (err) {
      if (mine !== latest) return null
      folder.value = ''
      entries.value = []
      selected.value = ''
      error.value = errorText(err)
      return false
    } finally {
      if (mine === latest) loading.value = false
    }
  }

  // The first of `candidates` that can be listed; stops when the user asked
  // for another folder meanwhile.
  async function showFirstReadable(candidates) {
    for (const path of candidates) if ((await show(path)) !== false) return
  }

  return { folder, home, pathInput, parent, entries, selected, error, loading, listed, show, showFirstReadable }
}
