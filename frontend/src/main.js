import { createApp } from 'vue'
import '@fontsource/inter/latin-400.css'
import '@fontsource/inter/latin-ext-400.css'
import '@fontsource/inter/latin-500.css'
import '@fontsource/inter/latin-ext-500.css'
import '@fontsource/inter/latin-600.css'
import '@fontsource/inter/latin-ext-600.css'
import '@fontsource/inter/latin-700.css'
import '@fontsource/inter/latin-ext-700.css'
import './styles/theme.css'
import logoUrl from './assets/logo.svg'
import Root from './Root.vue'
import { createWindowState, provideWindowState, subscribeWindowEvents } from './windowState.js'

const state = createWindowState()
subscribeWindowEvents(state)

// Files dragged onto the page set its path fields; the web view never opens
// a dropped file in place of the page.
state.drop.install()

const icon = document.createElement('link')
icon.rel = 'icon'
icon.href = logoUrl
document.head.append(icon)

const app = createApp(Root)
provideWindowState(app, state)
app.mount('#app')
