// Test helpers shared by the unit tests.

// A scripted backend: each operation answers from `answers` (a value, an
// Error to fail with, or a function of the arguments); every call is recorded.
export function fakeApp(answers = {}) {
  const calls = []
  const app = new Proxy(
    {},
    {
      get: (_, name) => async (...args) => {
        calls.push([name, ...args])
        const a = answers[name]
        if (a instanceof Error) throw a
        return typeof a === 'function' ? a(...args) : a
      },
    },
  )
  return { app, calls }
}
