// The window against the engine's description of their contract
// (contract.json, itself checked against the engine by the engine's tests):
// every operation the window calls, with its number of arguments, every
// settings member, choice, range and mode word it uses must be described, and
// the defaults it starts with must be the engine's.

import { readdirSync, readFileSync } from 'node:fs'
import { join, relative } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { contractDts, contractTypes } from '../../scripts/contract-types.mjs'
import { uiDefaultConfig } from '../store.js'
import { analysisMode, initialWatcherModes, watcherModes } from '../tabs/modes.js'
import { TAB_IDS } from '../store.js'
import { contract } from './contract.js'

const srcDir = fileURLToPath(new URL('..', import.meta.url))

function sourceFiles(dir = srcDir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name)
    if (e.isDirectory()) return sourceFiles(path)
    return /\.(js|vue)$/.test(e.name) && !/\.test\.js$/.test(e.name) && e.name !== 'testing.js' ? [path] : []
  })
}

const sources = sourceFiles().map((path) => ({ path: relative(srcDir, path), text: readFileSync(path, 'utf8') }))

// The number of arguments of the call whose '(' is at `open`: commas at the
// call's own depth, outside strings; null for a call that spreads a list
// (the type check holds those to the operation's arguments).
export function argumentCount(text, open) {
  let depth = 0
  let count = 0
  let any = false
  for (let i = open; i < text.length; i++) {
    const c = text[i]
    if (depth === 1 && text.startsWith('...', i)) return null
    if (c === "'" || c === '"' || c === '`') {
      const end = text.indexOf(c, i + 1)
      i = end < 0 ? text.length : end
      any = true
      continue
    }
    if ('([{'.includes(c)) depth++
    else if (')]}'.includes(c)) {
      depth--
      if (depth === 0) return any ? count + 1 : 0
    } else if (c === ',' && depth === 1) count++
    else if (depth >= 1 && !/\s/.test(c)) any = true
  }
  throw new Error('unclosed call')
}

// Every `app.Name(...)` / `App.Name(...)` call and every operation named in
// an `[Name, ...]` table that is called as `app[operation]()`.
export function operationCalls(text) {
  const calls = []
  for (const m of text.matchAll(/\b(?:app|App)\.([A-Z]\w*)\(/g))
    calls.push({ name: m[1], args: argumentCount(text, m.index + m[0].length - 1) })
  if (/\bapp\[operation\]\(\)/.test(text))
    for (const m of text.matchAll(/\[\s*'([A-Z]\w*)',\s*'/g)) calls.push({ name: m[1], args: 0 })
  return calls
}

// What a source says about settings: members named, choices compared or
// offered, literal ranges of inputs bound to a member.
export function settingUses(text) {
  const members = [...text.matchAll(/\bconfig\.([a-zA-Z]+)/g)].map((m) => m[1])
  const choices = [
    ...[...text.matchAll(/\bconfig\.([a-zA-Z]+) [!=]== '([^']*)'/g)].map((m) => [m[1], m[2]]),
    ...[...text.matchAll(/v-model="store\.config\.([a-zA-Z]+)" type="radio" value="([^"]*)"/g)].map((m) => [m[1], m[2]]),
  ]
  const ranges = []
  for (const m of text.matchAll(/<input\b[^>]*>/g)) {
    const key = /v-model(?:\.number)?="store\.config\.([a-zA-Z]+)"/.exec(m[0])?.[1]
    for (const [, bound, value] of m[0].matchAll(/\s(min|max)="(\d+)"/g)) if (key) ranges.push([key, bound, Number(value)])
  }
  return { members, choices, ranges }
}

const settings = new Map(contract.settings.map((s) => [s.key, s]))

describe('the window uses only what the engine describes', () => {
  it('calls described operations with their number of arguments', () => {
    const wrong = []
    for (const { path, text } of sources)
      for (const call of operationCalls(text)) {
        const op = contract.operations[call.name]
        if (!op) wrong.push(`${path}: ${call.name} is no operation`)
        else if (call.args !== null && op.parameters.length !== call.args)
          wrong.push(`${path}: ${call.name} takes ${op.parameters.length} argument(s), called with ${call.args}`)
      }
    expect(wrong).toEqual([])
  })

  it('names described settings, choices and ranges only', () => {
    const wrong = []
    for (const { path, text } of sources) {
      const uses = settingUses(text)
      for (const key of uses.members) if (!settings.has(key)) wrong.push(`${path}: no setting ${key}`)
      for (const [key, value] of uses.choices) {
        const allowed = settings.get(key)?.choices?.map((c) => c.value)
        if (!allowed?.includes(value)) wrong.push(`${path}: ${key} has no choice "${value}"`)
      }
      for (const [key, bound, value] of uses.ranges)
        if (settings.get(key)?.[bound] !== value) wrong.push(`${path}: ${key} ${bound} ${value} is not the engine's`)
    }
    expect(wrong).toEqual([])
  })

  it('starts runs with mode words the engine knows', () => {
    const words = contract.modes.words
    const variants = [{ detectStamp: false, lastMode: 'trennseite' }, { detectStamp: true, lastMode: 'stempel' }, { lastMode: 'ocr' }]
    const used = [
      ...TAB_IDS.flatMap((tab) => variants.map((config) => analysisMode(tab, config))),
      ...variants.flatMap((config) => initialWatcherModes(config)),
      ...watcherModes.map((m) => m.value),
    ]
    expect(used.filter((w) => !words.includes(w))).toEqual([])
  })

  it('starts with the engine defaults for every setting', () => {
    const defaults = Object.fromEntries(contract.settings.map((s) => [s.key, s.default]))
    expect(uiDefaultConfig()).toEqual(defaults)
  })

  it('has the declarations that the contract makes', () => {
    expect(readFileSync(contractDts, 'utf8'), 'run scripts/contract').toBe(contractTypes(contract))
  })
})

describe('the checks find what is wrong', () => {
  it.each([
    ['App.AnalyzePDF(file, mode, 1)', [{ name: 'AnalyzePDF', args: 3 }]],
    ["app.SaveConfig({ a: [1, 2], b: f(x, y) })", [{ name: 'SaveConfig', args: 1 }]],
    ["app.GetOS()", [{ name: 'GetOS', args: 0 }]],
    ['app.StartWatcher(...automationArgs())', [{ name: 'StartWatcher', args: null }]],
    ["app.Greet('a, b', `c, ${d}`)", [{ name: 'Greet', args: 2 }]],
  ])('%s', (text, calls) => {
    expect(operationCalls(text)).toEqual(calls)
  })

  it('finds members, compared and offered choices and literal ranges', () => {
    const text = `store.config.fooBar; config.theme === 'grau'
      <input v-model="store.config.smartRenamingMode" type="radio" value="profi" />
      <input v-model.number="store.config.blankPageTolerance" type="range" min="0" max="99" />`
    expect(settingUses(text)).toEqual({
      members: ['fooBar', 'theme', 'smartRenamingMode', 'blankPageTolerance'],
      choices: [['theme', 'grau'], ['smartRenamingMode', 'profi']],
      ranges: [['blankPageTolerance', 'min', 0], ['blankPageTolerance', 'max', 99]],
    })
  })
})
