import { expect, test } from 'vitest'
import { fakeApp } from '../../testing.js'
import { printSheet, printerSetUp } from './print.js'

test('without a printer nothing is printed or maximised; the preview is told instead', async () => {
  const { app, calls } = fakeApp({ PrinterSetUp: false })
  const said = []
  await printSheet(() => null, app, { noPrinter: () => said.push('kein Drucker'), done: () => said.push('done') })
  expect(said).toEqual(['kein Drucker'])
  expect(calls).toEqual([['PrinterSetUp']])
})

test('a failed printer question leaves the decision to the print dialog', async () => {
  const cases = [
    [true, true],
    [false, false],
    [new Error('Keine Verbindung zum Programm'), true],
  ]
  for (const [answer, expected] of cases) {
    const { app } = fakeApp({ PrinterSetUp: answer })
    expect(await printerSetUp(app), String(answer)).toBe(expected)
  }
})
