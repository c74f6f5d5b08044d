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

// Whether printing can reach a printer: the program's window answers for
// its print dialog; a browser's own dialog always shows, so the answer there
// is yes. A question that fails leaves the decision to the print dialog.
export async function printerSetUp(app) {
  try {
    return (await app.PrinterSetUp()) !== false
  } catch (err) {
    console.error('Drucker nicht abgefragt:', err)
    return true
  }
}

// `findSheet` gives the preview's sheet element, or null when it is gone;
// `done` runs once printing has ended (the preview closes itself there);
// `noPrinter` runs instead of printing when no printer is set up.
export async function printSheet(findSheet, app, { done = () => {}, noPrinter = () => {}, wait = delay } = {}) {
  if (!(await printerSetUp(app))) {
    noPrinter()
    return
  }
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
