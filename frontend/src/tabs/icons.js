// Tab icons: two drawn ones (SVG markup) and emoji.
export const separatorIcon = `<svg viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round">
  <rect x="3" y="3" width="7.5" height="7.5" rx="1"/><rect x="13.5" y="3" width="7.5" height="7.5" rx="1"/>
  <rect x="3" y="13.5" width="7.5" height="7.5" rx="1"/><rect x="13.5" y="13.5" width="7.5" height="7.5" rx="1"/>
  <path d="M12 1v22M1 12h22" stroke-dasharray="2 2" stroke-width="1.2"/></svg>`

export const stampIcon = `<svg viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round">
  <path d="M9 2.5h6a1.5 1.5 0 0 1 1.5 1.5v2.5a2 2 0 0 1-1 1.7L14 9v2h-4V9l-1.5-.8a2 2 0 0 1-1-1.7V4A1.5 1.5 0 0 1 9 2.5z"/>
  <rect x="3" y="11" width="18" height="6" rx="1.2"/>
  <text x="12" y="15.4" text-anchor="middle" font-size="3.6" font-family="sans-serif" font-weight="700" fill="currentColor" stroke="none">PDF-ZERLINO</text>
  <path d="M4.5 20.5h15" stroke-width="2.2" stroke-linecap="round"/></svg>`
