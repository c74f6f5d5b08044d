// The backend's events over one Server-Sent-Events stream. App events
// ("process:log", "process:progress", "process:error", "process:done") and
// the requests of the page's own file chooser arrive in the order sent.

import { token } from './backend.js'

const appHandlers = new Map() // event name -> Set of handlers
const dialogHandlers = new Set()
let source = null

function dispatch(handlers, ...args) {
  for (const fn of [...handlers]) {
    try {
      fn(...args)
    } catch (err) {
      console.error(err)
    }
  }
}

function connect() {
  if (source || typeof EventSource === 'undefined') return
  source = new EventSource(token ? `/api/events?token=${encodeURIComponent(token)}` : '/api/events')
  source.addEventListener('open', () => {
    document.documentElement.dataset.events = 'connected'
  })
  source.addEventListener('error', () => {
    document.documentElement.dataset.events = 'reconnecting'
  })
  source.addEventListener('app', (e) => {
    const { name, args } = JSON.parse(e.data)
    const handlers = appHandlers.get(name)
    if (handlers) dispatch(handlers, ...(args ?? []))
  })
  source.addEventListener('dialog', (e) => dispatch(dialogHandlers, { type: 'open', request: JSON.parse(e.data) }))
  source.addEventListener('dialog-closed', (e) =>
    dispatch(dialogHandlers, { type: 'closed', id: JSON.parse(e.data).id }),
  )
}

// Subscribes to one App event; returns the function that unsubscribes.
export function EventsOn(name, handler) {
  connect()
  if (!appHandlers.has(name)) appHandlers.set(name, new Set())
  appHandlers.get(name).add(handler)
  return () => appHandlers.get(name)?.delete(handler)
}

// Dialog requests for the page's own chooser ({type: 'open', request} or
// {type: 'closed', id}); returns the function that unsubscribes.
export function onDialogRequest(handler) {
  connect()
  dialogHandlers.add(handler)
  return () => dialogHandlers.delete(handler)
}
