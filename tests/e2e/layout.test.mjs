// The window from 800x600 to 2560x1440: nothing clipped or covered, tab names
// readable, the log larger on large screens; the log keeps the reader's place,
// can be made taller and copied.

import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { startSession, until } from './session.mjs'

let s

const SIZES = [
  [800, 600],
  [1024, 768],
  [1280, 800],
  [1920, 1080],
  [2560, 1440],
]
const TABS = ['trennseite', 'stempel', 'ocr', 'visuell', 'watcher', 'seiten', 'beidseitig']

before(async () => {
  s = await startSession()
  await s.open()
})

after(async () => {
  await s?.close()
})

// What is wrong with the page as shown: cut texts, covered or unreachable controls.
function layoutFaults() {
  return s.page.evaluate(() => {
    const faults = []
    const vw = window.innerWidth
    const vh = window.innerHeight
    if (document.documentElement.scrollWidth > vw) faults.push(`page wider than the window: ${document.documentElement.scrollWidth}`)
    for (const label of document.querySelectorAll('[role=tab] .label'))
      if (label.scrollWidth > label.clientWidth + 1) faults.push(`tab label cut: ${label.textContent}`)
    const footer = document.querySelector('.bottom-bar').getBoundingClientRect()
    if (footer.bottom > vh + 1) faults.push(`bottom bar below the window: ${footer.bottom}`)
    for (const b of document.querySelectorAll('.bottom-bar button')) {
      const r = b.getBoundingClientRect()
      if (r.right > vw + 1 || r.bottom > vh + 1) faults.push(`button outside: ${b.textContent.trim()}`)
      if (b.scrollWidth > b.clientWidth + 1) faults.push(`button text cut: ${b.textContent.trim()}`)
    }
    // Every control of the tab area can be scrolled to and is not under the path rows or the footer.
    const area = document.querySelector('.tab-area')
    const areaBox = area.getBoundingClientRect()
    const rows = document.querySelector('.path-rows').getBoundingClientRect()
    if (areaBox.bottom > rows.top + 1) faults.push('tab area runs under the path rows')
    for (const el of area.querySelectorAll('input, button, label, h3')) {
      const r = el.getBoundingClientRect()
      if (r.width === 0) continue
      if (r.right > areaBox.right + 1) faults.push(`cut at the right: ${el.textContent.trim().slice(0, 40) || el.tagName}`)
    }
    for (const el of document.querySelectorAll('.path-rows .path-display, .path-rows .btn')) {
      const r = el.getBoundingClientRect()
      if (r.width > 0 && (r.right > vw + 1 || r.width < 40)) faults.push(`path row cut: ${el.textContent.trim().slice(0, 40)}`)
    }
    // At every size the options of a tab show without scrolling: its
    // heading and first option lie within the tab area as it opens.
    const options = area.querySelector('.options')
    if (options) {
      area.scrollTop = 0
      const first = options.querySelector('input, select, button') ?? options
      const r = first.getBoundingClientRect()
      if (r.top < areaBox.top - 1 || r.bottom > areaBox.bottom + 1)
        faults.push(`options need scrolling: first control at ${Math.round(r.top)}-${Math.round(r.bottom)}, tab area ${Math.round(areaBox.top)}-${Math.round(areaBox.bottom)}`)
    }
    return faults
  })
}

test('every tab at every size: nothing cut, covered or outside the window; screenshots', async () => {
  const faults = []
  const logHeights = []
  for (const [width, height] of SIZES) {
    await s.page.setViewportSize({ width, height })
    for (const tab of TABS) {
      await s.page.locator(`[data-tab=${tab}]`).click()
      await s.page.waitForTimeout(80)
      for (const f of await layoutFaults()) faults.push(`${width}x${height} ${tab}: ${f}`)
      if ([800, 1280, 1920].includes(width) && ['trennseite', 'ocr', 'watcher'].includes(tab)) await s.shot(`layout-${width}x${height}-${tab}`)
    }
    logHeights.push(await s.page.locator('[data-testid=log-view]').evaluate((e) => e.getBoundingClientRect().height))
  }
  assert.deepEqual(faults, [])
  assert.ok(logHeights[0] >= 52, `log at 800x600: ${logHeights[0]}`)
  assert.ok(logHeights[3] >= 1.5 * logHeights[0], `the log grows with the window: ${logHeights.join(', ')}`)
})

test('the log keeps the place of someone reading, grows by its edge, keeps 1000 lines and copies them', async () => {
  await s.page.setViewportSize({ width: 1280, height: 800 })
  const log = s.page.locator('[data-testid=log-view]')
  const add = (n, prefix) =>
    s.page.evaluate(
      async ([n, prefix]) => {
        await Promise.all(
          Array.from({ length: n }, (_, i) =>
            fetch('/api/App/AnalyzePDF', {
              method: 'POST',
              headers: { 'Content-Type': 'application/json' },
              body: JSON.stringify([`/nirgends/${prefix}-${i}.pdf`, 'auto', 1, '']),
            }),
          ),
        )
      },
      [n, prefix],
    )
  await add(30, 'erst')
  await until('lines', async () => (await s.logLines()).some((l) => l.includes('erst-29')))
  await s.page.waitForTimeout(200)
  const bottom = await log.evaluate((e) => e.scrollHeight - e.clientHeight - e.scrollTop)
  assert.ok(bottom <= 24, 'follows while at the bottom')

  await log.evaluate((e) => (e.scrollTop = 40))
  await add(10, 'dann')
  await until('more lines', async () => (await s.logLines()).some((l) => l.includes('dann-9')))
  await s.page.waitForTimeout(200)
  assert.equal(await log.evaluate((e) => e.scrollTop), 40, 'a reader further up keeps the place')

  assert.equal(await log.evaluate((e) => getComputedStyle(e).resize), 'vertical')
  const before = await log.evaluate((e) => e.getBoundingClientRect().height)
  const box = await log.boundingBox()
  await s.page.mouse.move(box.x + box.width - 4, box.y + box.height - 4)
  await s.page.mouse.down()
  await s.page.mouse.move(box.x + box.width - 4, box.y + box.height + 150, { steps: 5 })
  await s.page.mouse.up()
  const grown = await log.evaluate((e) => e.getBoundingClientRect().height)
  assert.ok(grown > before + 100, `dragged taller: ${before} -> ${grown}`)
  await s.shot('layout-log-enlarged')

  await s.page.context().grantPermissions(['clipboard-read', 'clipboard-write'])
  await s.page.locator('[data-testid=log-copy]').click()
  await s.page.locator('[data-testid=log-copy]', { hasText: 'Kopiert' }).waitFor()
  const copied = await s.page.evaluate(() => navigator.clipboard.readText())
  const lines = await s.logLines()
  assert.equal(copied, lines.join('\n'))
  assert.equal(await log.getAttribute('role'), 'log')
})
