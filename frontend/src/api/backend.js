// Calls into the backend: `App.<Operation>(...args)` posts the argument list
// to the bridge and resolves with the JSON result, or rejects with a
// BackendError whose text is the operation's German error text.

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

export class BackendError extends Error {
  constructor(text) {
    super(text)
    this.name = 'BackendError'
  }
  // `${err}` and String(err) give the bare text, as the UI shows it.
  toString() {
    return this.message
  }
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
  if (!response.ok) throw new BackendError(text || `HTTP ${response.status}`)
  return text ? JSON.parse(text) : null
}

export function callOperation(name, args) {
  return post(`/api/App/${name}`, args)
}

export const App = new Proxy(
  {},
  {
    get: (_, name) => (typeof name === 'string' ? (...args) => callOperation(name, args) : undefined),
  },
)
