// Which of the dialogs above the page are open, besides the settings and
// the legacy-import question (those two are fields of the store).

import { reactive } from 'vue'

export function createDialogs() {
  return reactive({
    // The print preview of the standard separator sheet.
    separatorPrint: false,
    // The update notice: the UpdateInfo to show, or null.
    update: null,
    // The running program's version, which the update notice names.
    appVersion: '1.0.0',
  })
}
