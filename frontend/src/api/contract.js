// The engine's description of its contract with the window: settings with
// their defaults, choices and ranges, the bound operations, the mode words,
// error kinds and the service's words. contract.json is the engine's own
// answer to DescribeContract, written by scripts/contract; the tests fail
// when it and the engine differ, so the window never holds a copy of its own.

import contract from './contract.json'

export { contract }

/** @typedef {import('./contract-types').Settings} Settings */

const settingsByKey = new Map(contract.settings.map((s) => [s.key, s]))

function setting(key) {
  const s = settingsByKey.get(key)
  if (!s) throw new Error(`Unbekannte Einstellung: ${key}`)
  return s
}

/** A fresh record of every setting at the engine's default. @returns {Settings} */
export function settingDefaults() {
  const defaults = Object.fromEntries(contract.settings.map((s) => [s.key, structuredClone(s.default)]))
  return /** @type {Settings} */ (/** @type {unknown} */ (defaults))
}

/** The choices of a setting as [value, German label] pairs. @param {string} key @returns {[string, string][]} */
export function settingChoices(key) {
  return (setting(key).choices ?? []).map((c) => [c.value, c.label])
}

/** The allowed range of a numeric setting. @param {string} key @returns {{min: number, max: number}} */
export function settingRange(key) {
  const s = setting(key)
  return { min: s.min, max: s.max }
}

/** The German label of a setting. @param {string} key */
export function settingLabel(key) {
  return setting(key).label
}

/** The mode word `word`, refused when the engine does not know it. @param {string} word */
export function modeWord(word) {
  if (!contract.modes.words.includes(word)) throw new Error(`Unbekannter Modus: ${word}`)
  return word
}

// The service's start types as [value, German label] pairs, and the words of its state.
export const START_TYPES = contract.serviceStartTypes.map((t) => [t.value, t.label])
export const SERVICE_STATES = contract.serviceStates

/** The error kind `kind`, refused when the engine does not know it. @param {string} kind */
export function errorKind(kind) {
  if (!contract.errorKinds.includes(kind)) throw new Error(`Unbekannte Fehlerart: ${kind}`)
  return kind
}

/** The service state `word`, refused when the engine does not answer with it. @param {string} word */
export function serviceState(word) {
  if (!SERVICE_STATES.includes(word)) throw new Error(`Unbekannter Dienststatus: ${word}`)
  return word
}
