// When the log view follows new lines: only while the reader is at the
// bottom. Someone who scrolled up to read keeps their place.

// Pixels from the bottom that still count as "at the bottom".
export const FOLLOW_SLACK = 24

export function atBottom({ scrollTop, scrollHeight, clientHeight }, slack = FOLLOW_SLACK) {
  return scrollHeight - scrollTop - clientHeight <= slack
}

// The text put on the clipboard by "Kopieren": one line per entry, as shown.
export function logText(entries) {
  return entries.map((e) => `[${e.time}] ${e.msg}`).join('\n')
}
