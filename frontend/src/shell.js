// What shows the page: the program's own window, or a browser (the program
// runs without a display and serves its UI). In a browser, links open in a
// new tab of that browser and folders cannot be opened on a desktop.

import { App, tokenHeaders } from './api/backend.js'

let asked = null

export function inBrowser() {
  asked ??= fetch('/api/shell', { headers: tokenHeaders })
    .then((r) => (r.ok ? r.json() : { browser: false }))
    .then((answer) => answer.browser === true)
    .catch(() => false)
  return asked
}

// Opens a web address: a new tab in a browser, the default browser from the window.
export async function openLink(url, { browser = inBrowser, app = App, open = (u) => window.open(u, '_blank', 'noopener') } = {}) {
  if (await browser()) {
    open(url)
    return
  }
  await app.OpenBrowserURL(url)
}
