// The window's state by concern, made once when the page starts and provided
// to the components:
//   notices   short messages next to the action that caused them
//   store     settings, path fields, the log, the open tab and dialogs' flags
//   runner    what the bottom bar's buttons do
//   settings  the settings dialog's model
//   dialogs   the other dialogs above the page (print preview, update notice)
//   editor    whether the visual editor is open, and on what
//   progress  the busy flag and progress of a run
//   results   the last run's report and its view
//   chooser   where the page's file chooser opens, folders chosen
//   drop      files dragged onto the page
// Components inject the parts they show (useStore(), useRunner(), ...) rather
// than importing module-wide objects, and every part is made from the
// backend it is given.

import { inject } from 'vue'
import { App } from './api/backend.js'
import { createChooserState } from './chooser/places.js'
import { createDialogs } from './dialogs.js'
import { createDropHandling } from './drop/dropState.js'
import { createNotices } from './notices.js'
import { createProgress, endRun, startRun, subscribeRunEvents } from './progress.js'
import { createResults, subscribeReports } from './results.js'
import { createEditorState } from './editor/editorState.js'
import { createSettingsModel } from './components/settings/settingsModel.js'
import { createStore } from './store.js'
import { createRunner } from './tabs/run.js'

/** @typedef {ReturnType<typeof createWindowState>} WindowState */

/** @type {import('vue').InjectionKey<WindowState['store']>} */
const STORE = Symbol('store')
/** @type {import('vue').InjectionKey<WindowState['runner']>} */
const RUNNER = Symbol('runner')
/** @type {import('vue').InjectionKey<WindowState['settings']>} */
const SETTINGS = Symbol('settings')
/** @type {import('vue').InjectionKey<WindowState['dialogs']>} */
const DIALOGS = Symbol('dialogs')
/** @type {import('vue').InjectionKey<WindowState['editor']>} */
const EDITOR = Symbol('editor')
/** @type {import('vue').InjectionKey<WindowState['progress']>} */
const PROGRESS = Symbol('progress')
/** @type {import('vue').InjectionKey<WindowState['results']>} */
const RESULTS = Symbol('results')
/** @type {import('vue').InjectionKey<WindowState['chooser']>} */
const CHOOSER = Symbol('chooser')
/** @type {import('vue').InjectionKey<WindowState['drop']>} */
const DROP = Symbol('drop')
/** @type {import('vue').InjectionKey<WindowState['notices']>} */
const NOTICES = Symbol('notices')

export function createWindowState(app = App) {
  const notices = createNotices()
  const store = createStore(app, () => new Date(), notices)
  const dialogs = createDialogs()
  const editor = createEditorState()
  const progress = createProgress()
  const results = createResults()
  const runner = createRunner({
    store,
    app,
    editor: editor.openOn,
    run: { start: () => startRun(progress), end: (outcome) => endRun(progress, outcome) },
    say: (text, kind = 'error', place = 'actions') => notices.notify(place, text, kind),
  })
  const settings = createSettingsModel(store, app, {
    showUpdate: (info) => {
      dialogs.update = info
    },
    notices,
  })
  const chooser = createChooserState()
  const drop = createDropHandling(store, { app })
  return { notices, store, runner, settings, dialogs, editor, progress, results, chooser, drop }
}

// Hands the state to every component of `vueApp`.
/** @param {import('vue').App} vueApp @param {WindowState} state */
export function provideWindowState(vueApp, { notices, store, runner, settings, dialogs, editor, progress, results, chooser, drop }) {
  vueApp.provide(NOTICES, notices)
  vueApp.provide(STORE, store)
  vueApp.provide(RUNNER, runner)
  vueApp.provide(SETTINGS, settings)
  vueApp.provide(DIALOGS, dialogs)
  vueApp.provide(EDITOR, editor)
  vueApp.provide(PROGRESS, progress)
  vueApp.provide(RESULTS, results)
  vueApp.provide(CHOOSER, chooser)
  vueApp.provide(DROP, drop)
}

// The backend's run events (log lines, progress, the end, the report) go
// into the state; called once for the life of the page.
/** @param {WindowState} state */
export function subscribeWindowEvents({ store, progress, results }) {
  subscribeRunEvents(store, progress)
  subscribeReports(results)
}

function provided(value, what) {
  if (!value) throw new Error(`${what} is not provided: the component runs outside the window's app`)
  return value
}

export const useStore = () => provided(inject(STORE), 'The store')
export const useRunner = () => provided(inject(RUNNER), 'The runner')
export const useSettingsModel = () => provided(inject(SETTINGS), 'The settings model')
export const useDialogs = () => provided(inject(DIALOGS), 'The dialogs')
export const useEditor = () => provided(inject(EDITOR), "The editor's state")
export const useProgress = () => provided(inject(PROGRESS), 'The progress')
export const useResults = () => provided(inject(RESULTS), 'The results')
export const useChooser = () => provided(inject(CHOOSER), "The chooser's state")
export const useDrop = () => provided(inject(DROP), 'The drop handling')
export const useNotices = () => provided(inject(NOTICES), 'The notices')
