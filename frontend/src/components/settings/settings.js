// The one settings dialog model of the page, wired to the real backend.
import { App } from '../../api/backend.js'
import { store } from '../../store.js'
import { dialogs } from '../../dialogs.js'
import { createSettingsModel } from './settingsModel.js'

export const settings = createSettingsModel(store, App, {
  showUpdate: (info) => {
    dialogs.update = info
  },
})
