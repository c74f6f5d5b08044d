// The window's state, made once when the page starts and provided to the
// components: the store (settings, paths, log, open view), the runner behind
// the bottom bar's buttons, the settings dialog's model, the other dialogs
// above the page and the visual editor's opening. Components
// inject what they show rather than importing module-wide objects, and every
// part is made from the backend it is given.

import { inject } from 'vue'
import { App } from './api/backend.js'
import { createDialogs } from './dialogs.js'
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

export function createWindowState(app = App) {
  const store = createStore(app)
  const dialogs = createDialogs()
  const editor = createEditorState()
  const runner = createRunner({ store, app, editor: editor.openOn })
  const settings = createSettingsModel(store, app, {
    showUpdate: (info) => {
      dialogs.update = info
    },
  })
  return { store, runner, settings, dialogs, editor }
}

// Hands the state to every component of `vueApp`.
/** @param {import('vue').App} vueApp @param {WindowState} state */
export function provideWindowState(vueApp, { store, runner, settings, dialogs, editor }) {
  vueApp.provide(STORE, store)
  vueApp.provide(RUNNER, runner)
  vueApp.provide(SETTINGS, settings)
  vueApp.provide(DIALOGS, dialogs)
  vueApp.provide(EDITOR, editor)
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
