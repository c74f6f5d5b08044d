// Where the page's own chooser opens and which places it offers. A path row
// tells the chooser the value of its field before it asks the backend for a
// dialog; the chooser opens there, else in the folder it showed last, else
// in the home folder.

import { reactive } from 'vue'

export function createChooserState() {
  return reactive({
    // The field's value for the next dialog ('' when the field is empty).
    startAt: '',
    // The folder the chooser showed last.
    lastFolder: '',
    // Folders chosen in this session, newest first.
    chosen: [],
  })
}

export function openChooserAt(chooser, path) {
  chooser.startAt = path ?? ''
}

export function folderOf(path) {
  const cut = path.lastIndexOf('/')
  return cut <= 0 ? '/' : path.slice(0, cut)
}

// The folders to try, in order, for a dialog of `kind` ("open", "folder",
// "save"). A file's field gives its folder; '' stands for the home folder.
export function startCandidates(kind, startAt, lastFolder) {
  const out = []
  const add = (p) => {
    if (p && !out.includes(p)) out.push(p)
  }
  if (startAt) {
    if (kind === 'folder') add(startAt)
    else if (/\.pdf$/i.test(startAt)) add(folderOf(startAt))
    else add(startAt)
  }
  add(lastFolder)
  out.push('')
  return out
}

// The folders the user works with: those of the settings and the source
// file, and those chosen in this session; without duplicates, at most `max`.
export function recentFolders(store, chosen, max = 6) {
  const out = []
  const add = (p) => {
    if (p && p.startsWith('/') && !out.includes(p)) out.push(p)
  }
  chosen.forEach(add)
  add(store.config.defaultOutputFolder)
  add(store.watcher.inputFolder)
  if (store.sourceFile) add(folderOf(store.sourceFile))
  for (const tray of store.config.trays ?? []) add(tray.path)
  return out.slice(0, max)
}

export function rememberChosen(chooser, folder) {
  chooser.chosen = [folder, ...chooser.chosen.filter((f) => f !== folder)].slice(0, 10)
}

const sizeFormat = new Intl.NumberFormat('de-DE', { maximumFractionDigits: 1 })

// 1536 -> "1,5 KB"; bytes in steps of 1024.
export function formatSize(bytes) {
  if (!Number.isFinite(bytes) || bytes < 0) return ''
  if (bytes < 1024) return `${bytes} B`
  const units = ['KB', 'MB', 'GB', 'TB']
  let value = bytes / 1024
  let unit = 0
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024
    unit++
  }
  return `${sizeFormat.format(value)} ${units[unit]}`
}

// Seconds since 1970 -> "17.12.2026, 14:05" in local time.
export function formatModified(seconds) {
  if (!Number.isFinite(seconds) || seconds <= 0) return ''
  return new Date(seconds * 1000).toLocaleString('de-DE', {
    day: '2-digit',
    month: '2-digit',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  })
}
