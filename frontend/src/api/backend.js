// Calls into the backend: `App.<Operation>(...args)` posts the argument list
// to the bridge and resolves with the JSON result, or rejects with a
// BackendError whose text is the operation's German error text and whose
// kind is the engine's error kind.

import { errorKind } from './contract.js'

const CANCELLED = errorKind('cancelled')

const params = new URLSearchParams(globalThis.location?.search ?? '')

// The per-process token the window's page was opened with; every request
// carries it. A page opened in a browser has none: its requests carry the
// cookie that its one-time code was exchanged for.
export const token = params.get('token') ?? ''
export const tokenHeaders = token ? { 'X-Zerlino-Token': token } : {}

// The one-time code is spent: keep it out of the history and of a reload.
if (params.has('code') && globalThis.history?.replaceState) {
  params.delete('code')
  const query = params.toString()
  globalThis.history.replaceState(null, '', `${location.pathname}${query ? `?${query}` : ''}${location.hash}`)
}

// The kind the bridge gives a failed call by its status, for an answer
// without the kind header.
const KIND_OF_STATUS = { 404: 'notFound', 403: 'access', 422: 'invalidInput', 507: 'diskFull', 409: 'cancelled' }

export class BackendError extends Error {
  /**
   * @param {string} text the German text the user sees
   * @param {string} [kind] the engine's error kind (contract.errorKinds); 'internal' when none is known
   */
  constructor(text, kind = 'internal') {
    super(text)
    this.name = 'BackendError'
    this.kind = kind
  }
  // `${err}` and String(err) give the bare text, as the UI shows it.
  toString() {
    return this.message
  }
}

// Whether a failure is a run or dialog the user cancelled: known by its
// kind, never by its text.
export function isCancelled(err) {
  return err instanceof BackendError && err.kind === CANCELLED
}

// The text of a failure as the user sees it.
export function errorText(err) {
  return err instanceof Error ? err.message : String(err)
}

export async function post(path, body) {
  let response
  try {
    response = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...tokenHeaders },
      body: JSON.stringify(body),
    })
  } catch (err) {
    throw new BackendError(`Keine Verbindung zum Programm: ${err.message}`)
  }
  const text = await response.text()
  if (!response.ok) {
    const kind = response.headers.get('X-Zerlino-Error-Kind') ?? KIND_OF_STATUS[response.status] ?? 'internal'
    throw new BackendError(text || `HTTP ${response.status}`, kind)
  }
  return text ? JSON.parse(text) : null
}

export function callOperation(name, args) {
  return post(`/api/App/${name}`, args)
}

// Typed by the engine's description of its operations (contract-types.d.ts).
/** @type {import('./contract-types').Operations} */
export const App = /** @type {any} */ (new Proxy(
  {},
  {
    get: (_, name) => (typeof name === 'string' ? (...args) => callOperation(name, args) : undefined),
  },
))
