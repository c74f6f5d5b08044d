// Which of the dialogs above the page are open, besides the settings and
// the legacy-import question (those two are fields of the store).

import { reactive } from 'vue'

export const dialogs = reactive({
  // The print preview of the standard separator sheet.
  separatorPrint: false,
  // The update notice: the UpdateInfo to show, or null.
  update: null,
})

export function openSeparatorPrint() {
  dialogs.separatorPrint = true
}
