// Printing a separator sheet: the window is maximised around the print, the
// sheet is copied twice (front and back of one duplex print) into a print
// container at the end of the page, and while the page is in print mode only
// that container is printed (print.css).

import './print.css'

export const MAXIMISE_SETTLE_MS = 300

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

async function quietly(call, what) {
  try {
    await call()
  } catch (err) {
    console.error(`${what}:`, err)
  }
}

// `findSheet` gives the preview's sheet element, or null when it is gone;
// `done` runs once printing has ended (the preview closes itself there).
export async function printSheet(findSheet, app, { done = () => {}, wait = delay } = {}) {
  await quietly(() => app.WindowMaximise(), 'Fenster nicht maximiert')
  await wait(MAXIMISE_SETTLE_MS)

  const sheet = findSheet()
  if (!sheet) {
    await quietly(() => app.WindowUnmaximise(), 'Fenster nicht wiederhergestellt')
    return
  }

  const container = document.createElement('div')
  container.className = 'print-container'
  container.dataset.testid = 'print-container'
  for (let i = 0; i < 2; i++) {
    const page = document.createElement('div')
    page.className = 'print-page'
    page.append(sheet.cloneNode(true))
    container.append(page)
  }
  document.body.append(container)
  document.documentElement.classList.add('print-mode')

  window.addEventListener(
    'afterprint',
    () => {
      document.documentElement.classList.remove('print-mode')
      container.remove()
      quietly(() => app.WindowUnmaximise(), 'Fenster nicht wiederhergestellt')
      done()
    },
    { once: true },
  )
  window.print()
}
