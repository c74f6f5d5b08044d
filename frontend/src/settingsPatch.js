// How the window saves settings: as a patch of the members the user changed,
// never while the settings could not be loaded.

// The members of `config` whose values differ from `saved`: what a save sends.
export function changedSettings(config, saved) {
  const patch = {}
  for (const [key, value] of Object.entries(config)) {
    // Through JSON: a value may hold reactive proxies (a tray list filtered
    // through the store), which structuredClone refuses.
    const text = JSON.stringify(value)
    if (text !== JSON.stringify(saved[key])) patch[key] = text === undefined ? value : JSON.parse(text)
  }
  return patch
}

// Why nothing is saved while the settings could not be loaded; shown beside
// the settings.
export function unsavedSettingsText(reason) {
  return `Die Einstellungen konnten nicht geladen werden (${reason}). Änderungen werden nicht gespeichert, damit die Einstellungsdatei unverändert bleibt.`
}
