// Files dragged onto the page: the drop target shown while dragging, and the
// drop itself, which sets one path field. Every field that takes a drop
// carries data-drop-field="<field>"; a drop elsewhere on the page goes to the
// input of the open tab.

import { reactive } from 'vue'
import { App, errorText } from '../api/backend.js'
import { EventsOn } from '../api/events.js'
import { inBrowser } from '../shell.js'
import { DUPLEX_SIDES, dragCarriesFiles, pageDropField, pairNote, readDrop, resolveDrop } from './dropLogic.js'

// How long a drop in the window waits for the paths the window read from the
// drag (they normally arrive when the drag enters, long before the drop).
const WINDOW_PATHS_WAIT_MS = 1500

// The open editor takes a PDF dropped on the page (it asks what to do with
// it) instead of the source field, which the editor was opened on.
let editorTakes = null
export function takeDropsInEditor(take) {
  editorTakes = take
  return () => {
    if (editorTakes === take) editorTakes = null
  }
}

function fieldOf(target) {
  return target?.closest?.('[data-drop-field]')?.dataset.dropField ?? null
}

// The drop handling of one page: `store` is the window's store, whose path
// fields the drops set. `state` is what the page shows of a drag; install()
// takes the page's drag events, once for the life of the page.
export function createDropHandling(store, { app = App, browser = inBrowser } = {}) {
  const dropState = reactive({
    dragging: false,
    // The field under the pointer, or null over the rest of the page.
    over: null,
    // The German message shown beside a field after a drop it could not take.
    messages: {},
    // After two PDFs were dropped on the duplex tab: which became which.
    duplexNote: '',
  })

  let windowDrag = null // { paths, refused } of the drag under way, from the window
  let windowDragWaiters = []

  function windowPaths() {
    if (windowDrag) return Promise.resolve(windowDrag)
    return new Promise((resolve) => {
      const done = (value) => {
        clearTimeout(timer)
        windowDragWaiters = windowDragWaiters.filter((w) => w !== done)
        resolve(value)
      }
      const timer = setTimeout(() => done(null), WINDOW_PATHS_WAIT_MS)
      windowDragWaiters.push(done)
    })
  }

  function endDrag() {
    dropState.dragging = false
    dropState.over = null
  }

  function clearDropMessage(field) {
    delete dropState.messages[field]
    // A side set anew no longer is what the note says.
    if (DUPLEX_SIDES.includes(field)) dropState.duplexNote = ''
  }

  // Sets `field` from a drop: `drop` is what readDrop gave for it.
  async function dropOnField(field, drop) {
    // A drop on one side of the duplex merge may set both.
    for (const f of DUPLEX_SIDES.includes(field) ? DUPLEX_SIDES : [field]) clearDropMessage(f)
    const isBrowser = await browser()
    if (!isBrowser && drop.paths.length === 0) {
      const native = await windowPaths()
      if (native) drop = { ...drop, paths: native.paths, refused: native.refused }
    }
    windowDrag = null
    const result = await resolveDrop(drop, field, {
      inBrowser: isBrowser,
      checkPath: async (path, wants) => {
        try {
          return await app.CheckDroppedPath(path, wants)
        } catch (err) {
          return errorText(err)
        }
      },
    })
    if (result.path && field === 'file' && editorTakes) editorTakes(result.path)
    else if (result.pair) {
      for (const side of DUPLEX_SIDES) await store.setPath(side, result.pair[side])
      dropState.duplexNote = pairNote(result.pair)
    } else if (result.path) await store.setPath(field, result.path)
    else dropState.messages[result.field ?? field] = result.message
  }

  function install(doc = document) {
    EventsOn('window:files-dragged', (drag) => {
      windowDrag = { paths: drag?.paths ?? [], refused: drag?.refused ?? 0 }
      for (const waiter of [...windowDragWaiters]) waiter(windowDrag)
    })

    // Entered and left elements, so the target stays up while the pointer
    // moves between the page's elements and goes when it leaves the page.
    let depth = 0
    doc.addEventListener('dragenter', (e) => {
      if (!dragCarriesFiles(e.dataTransfer?.types)) return
      depth++
      dropState.dragging = true
    })
    doc.addEventListener('dragleave', (e) => {
      if (!dragCarriesFiles(e.dataTransfer?.types)) return
      depth = Math.max(0, depth - 1)
      if (depth === 0) {
        endDrag()
        windowDrag = null
      }
    })
    // Every dragover and drop is taken, so the web view never opens or shows
    // a dropped file in place of the page.
    doc.addEventListener('dragover', (e) => {
      e.preventDefault()
      if (!dragCarriesFiles(e.dataTransfer?.types)) {
        if (e.dataTransfer) e.dataTransfer.dropEffect = 'none'
        return
      }
      e.dataTransfer.dropEffect = 'copy'
      dropState.dragging = true
      dropState.over = fieldOf(e.target)
    })
    doc.addEventListener('drop', (e) => {
      e.preventDefault()
      depth = 0
      endDrag()
      if (!dragCarriesFiles(e.dataTransfer?.types)) return
      // The drag's data can be read only while the event is dispatched.
      const drop = readDrop(e.dataTransfer)
      const field = fieldOf(e.target) ?? pageDropField(store.activeTab, store.beidseitig)
      dropOnField(field, drop).catch((err) => console.error('Ablegen fehlgeschlagen:', err))
    })
    doc.addEventListener('dragend', endDrag)
  }

  return { state: dropState, clearMessage: clearDropMessage, install }
}
