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

// A file dragged onto the window is neither opened nor shown by the web view.
for (const type of ['dragover', 'drop']) document.addEventListener(type, (e) => e.preventDefault())

const icon = document.createElement('link')
icon.rel = 'icon'
icon.href = logoUrl
document.head.append(icon)

createApp(Root).mount('#app')
