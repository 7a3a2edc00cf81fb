import type { CatalogEntry } from './entries';

// Local search over the catalogue. Every word of the query must be found in the app's name, its
// tags, its category or its description; the closer to the start of the name, the higher the app ranks.

export interface SearchIndex {
  items: IndexedEntry[];
}

interface IndexedEntry {
  entry: CatalogEntry;
  name: string;
  nameWords: string[];
  tags: string[];
  other: string;
}

const WORD_SPLIT = /[\s\-_.,:;/()&+]+/u;

// Lower case without accents, so "cafe" finds "Café".
export function fold(value: string): string {
  return value.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}

export function buildSearchIndex(entries: readonly CatalogEntry[]): SearchIndex {
  return {
    items: entries.map((entry) => {
      const name = fold(entry.name);
      return {
        entry,
        name,
        nameWords: name.split(WORD_SPLIT).filter(Boolean),
        tags: entry.tags.map(fold),
        other: `${fold(entry.tags.join(' '))} ${fold(entry.category)} ${fold(entry.description)} ${entry.slug}`,
      };
    }),
  };
}

// Score tiers of one query word; 0 means not found.
function wordScore(item: IndexedEntry, word: string): number {
  if (item.name === word) return 100;
  if (item.name.startsWith(word)) return 80;
  if (item.nameWords.some((nameWord) => nameWord.startsWith(word))) return 60;
  if (item.name.includes(word)) return 40;
  if (item.tags.some((tag) => tag.startsWith(word))) return 30;
  if (item.other.includes(word)) return 10;
  return 0;
}

export function queryWords(query: string): string[] {
  return fold(query).split(WORD_SPLIT).filter(Boolean);
}

export function search(index: SearchIndex, query: string, limit = 50): CatalogEntry[] {
  const words = queryWords(query);
  if (words.length === 0) return [];
  const whole = words.join(' ');
  const scored: Array<{ entry: CatalogEntry; score: number }> = [];
  for (const item of index.items) {
    let score = 0;
    for (const word of words) {
      const found = wordScore(item, word);
      if (found === 0) {
        score = 0;
        break;
      }
      score += found;
    }
    if (score === 0) continue;
    // A query of several words that is the name's start as a whole beats scattered matches.
    if (words.length > 1 && item.name.startsWith(whole)) score += 50;
    scored.push({ entry: item.entry, score });
  }
  scored.sort(
    (a, b) =>
      b.score - a.score ||
      a.entry.name.localeCompare(b.entry.name) ||
      (a.entry.slug < b.entry.slug ? -1 : 1),
  );
  return scored.slice(0, limit).map(({ entry }) => entry);
}
