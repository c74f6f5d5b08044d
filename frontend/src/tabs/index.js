// The seven processing tabs: id, label, icon and the component that fills
// the tab area. `actions` is the tab's component for the left side of the
// bottom bar (its start and stop buttons).

import { markRaw } from 'vue'
import './tabs.css'
import { separatorIcon, stampIcon } from './icons.js'
import TrennseiteTab from './TrennseiteTab.vue'
import StempelTab from './StempelTab.vue'
import OcrTab from './OcrTab.vue'
import VisualSplitTab from './VisualSplitTab.vue'
import WatcherTab from './WatcherTab.vue'
import PagesTab from './PagesTab.vue'
import BeidseitigTab from './BeidseitigTab.vue'
import RunActions from './RunActions.vue'
import WatcherActions from './WatcherActions.vue'

export const tabs = [
  { id: 'trennseite', label: 'Trennseite', svg: separatorIcon, component: TrennseiteTab, actions: RunActions },
  { id: 'stempel', label: 'Stempel', svg: stampIcon, component: StempelTab, actions: RunActions },
  { id: 'ocr', label: 'Suchwort', emoji: '🔍', component: OcrTab, actions: RunActions },
  { id: 'visuell', label: 'Visuell', emoji: '✂️', component: VisualSplitTab, actions: RunActions },
  { id: 'watcher', label: 'Automatisierung', emoji: '⚙️', component: WatcherTab, actions: WatcherActions },
  { id: 'seiten', label: 'Seiten', emoji: '📑', component: PagesTab, actions: RunActions },
  { id: 'beidseitig', label: 'Beidseitig', emoji: '🔄', component: BeidseitigTab, actions: RunActions },
].map((t) => ({ ...t, component: markRaw(t.component), actions: markRaw(t.actions) }))

export function tabById(id) {
  return tabs.find((t) => t.id === id) ?? tabs[0]
}
