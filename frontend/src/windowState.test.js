import { createApp } from 'vue'
import { describe, expect, it } from 'vitest'
import { fakeApp } from './testing.js'
import { createWindowState, provideWindowState, useEditor, useProgress, useResults, useRunner, useStore } from './windowState.js'

// An app with nothing to show: only its context is used.
const ROOT = { render: () => null }

// The parts of the window state are made for each other: the runner marks
// the shared progress and opens the shared editor, the settings model puts
// its update notice into the shared dialogs, and every component of the app
// gets the same objects.
describe('the window state', () => {
  it('runs against one progress and one editor', async () => {
    let finishPlan
    const { app } = fakeApp({
      PlanRun: () => new Promise((resolve) => (finishPlan = () => resolve({ documents: [{ startPage: 1, endPage: 2 }], names: [] }))),
    })
    const state = createWindowState(app)
    state.store.sourceFile = '/scan/Stapel.pdf'
    state.store.config.defaultOutputFolder = '/ablage'

    const running = state.runner.start()
    expect(state.progress.busy).toBe(true)
    finishPlan()
    await running
    expect(state.progress.busy).toBe(false)
    expect(state.runner.preview.visible).toBe(true)

    state.runner.correctInEditor()
    expect(state.editor.open).toBe(true)
    expect(state.editor.chunks).toEqual([{ startPage: 1, endPage: 2 }])
    state.editor.close()
    state.store.activeTab = 'visuell'
    await state.runner.start()
    expect([state.editor.open, state.editor.chunks]).toEqual([true, null])
  })

  it('shows an update found in the settings in the page\'s dialogs', async () => {
    const info = { needs_update: true, version: '9.0.0' }
    const state = createWindowState(fakeApp({ CheckForUpdates: info }).app)
    await state.settings.checkForUpdates()
    expect(state.dialogs.update).toEqual(info)
  })

  it('is what the components of the app inject, and nothing outside it', () => {
    const state = createWindowState(fakeApp().app)
    const vueApp = createApp(ROOT)
    provideWindowState(vueApp, state)
    const seen = vueApp.runWithContext(() => [useStore(), useRunner(), useEditor(), useProgress(), useResults()])
    const made = [state.store, state.runner, state.editor, state.progress, state.results]
    seen.forEach((part, i) => expect(part).toBe(made[i]))
    expect(() => createApp(ROOT).runWithContext(() => useStore())).toThrow('The store is not provided')
  })
})
