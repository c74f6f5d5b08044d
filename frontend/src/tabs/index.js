// The seven processing tabs: id, label, icon and the component that fills
// the tab area. `actions` is the tab's component for the left side of the
// bottom bar (its start and stop buttons), or null.

import { markRaw } from 'vue'
import { separatorIcon, stampIcon } from './icons.js'
import TrennseiteTab from './TrennseiteTab.vue'
import StempelTab from './StempelTab.vue'
import OcrTab from './OcrTab.vue'
import VisuellTab from './VisuellTab.vue'
import WatcherTab from './WatcherTab.vue'
import SeitenTab from './SeitenTab.vue'
import BeidseitigTab from './BeidseitigTab.vue'

export const tabs = [
  { id: 'trennseite', label: 'Trennseite', svg: separatorIcon, component: TrennseiteTab, actions: null },
  { id: 'stempel', label: 'Stempel', svg: stampIcon, component: StempelTab, actions: null },
  { id: 'ocr', label: 'Suchwort', emoji: '🔍', component: OcrTab, actions: null },
  { id: 'visuell', label: 'Visuell', emoji: '✂️', component: VisuellTab, actions: null },
  { id: 'watcher', label: 'Automatisierung', emoji: '⚙️', component: WatcherTab, actions: null },
  { id: 'seiten', label: 'Seiten', emoji: '📑', component: SeitenTab, actions: null },
  { id: 'beidseitig', label: 'Beidseitig', emoji: '🔄', component: BeidseitigTab, actions: null },
].map((t) => ({ ...t, component: markRaw(t.component), actions: t.actions && markRaw(t.actions) }))

export function tabById(id) {
  return tabs.find((t) => t.id === id) ?? tabs[0]
}
