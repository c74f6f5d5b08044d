// The window's state, made once when the page starts and provided to the
// components: the store (settings, paths, log, open view), the runner behind
// the bottom bar's buttons, and the settings dialog's model. Components
// inject what they show rather than importing module-wide objects, and every
// part is made from the backend it is given.

import { inject } from 'vue'
import { App } from './api/backend.js'
import { dialogs } from './dialogs.js'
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

export function createWindowState(app = App) {
  const store = createStore(app)
  const runner = createRunner({ store, app })
  const settings = createSettingsModel(store, app, {
    showUpdate: (info) => {
      dialogs.update = info
    },
  })
  return { store, runner, settings }
}

// Hands the state to every component of `vueApp`.
/** @param {import('vue').App} vueApp @param {WindowState} state */
export function provideWindowState(vueApp, { store, runner, settings }) {
  vueApp.provide(STORE, store)
  vueApp.provide(RUNNER, runner)
  vueApp.provide(SETTINGS, settings)
}

function provided(value, what) {
  if (!value) throw new Error(`${what} is not provided: the component runs outside the window's app`)
  return value
}

export const useStore = () => provided(inject(STORE), 'The store')
export const useRunner = () => provided(inject(RUNNER), 'The runner')
export const useSettingsModel = () => provided(inject(SETTINGS), 'The settings model')
