// The icon drawn for an app without one: a mark of its name on its theme colour, the mark in
// black or white, whichever reads better on that colour. The better of the two always reaches a
// contrast of 4.5:1; a name of several words shows two initials and one word its first two
// letters, so tools that share a first letter still tell apart.

// Quiet colours for apps that name none, picked by the slug so an app keeps its colour.
const FALLBACK_COLOURS = ['#3f5bd8', '#0b7285', '#2f7d32', '#8a2bc2', '#b8501a', '#ad1457', '#455a64', '#6b4fbb'];

export function letterBackground(themeColor: string, slug: string): string {
  if (/^#[0-9a-f]{6}$/i.test(themeColor)) return themeColor.toLowerCase();
  let hash = 0;
  for (const char of slug) hash = (hash * 31 + char.codePointAt(0)!) >>> 0;
  return FALLBACK_COLOURS[hash % FALLBACK_COLOURS.length]!;
}

const WORD = /[\p{L}\p{N}]+/gu;

export function letterMark(name: string): string {
  const words = name.match(WORD) ?? [];
  const first = words[0];
  if (!first) return '';
  const second = words[1];
  if (second) {
    return (Array.from(first)[0]! + Array.from(second)[0]!).toLocaleUpperCase();
  }
  const letters = Array.from(first);
  return letters[0]!.toLocaleUpperCase() + (letters[1] ?? '').toLocaleLowerCase();
}
