import { describe, expect, it } from 'vitest';
import { readCatalog, type Catalog } from './entries';
import { buildSearchIndex, fold, search } from './search';

function catalog(entries: object[]): Catalog {
  return readCatalog(JSON.stringify({ entries }))!;
}

const CATALOG = catalog([
  { slug: 'notebook', name: 'Notebook', description: 'Pages of notes' },
  { slug: 'notes', name: 'Notes', description: 'Jot things down' },
  { slug: 'quick-notes', name: 'Quick Notes' },
  { slug: 'keynote', name: 'Keynote Timer' },
  { slug: 'weather', name: 'Weather', tags: ['forecast'], description: 'The week ahead' },
  { slug: 'cafe', name: 'Café Finder', category: 'app' },
  { slug: 'chess', name: 'Chess', category: 'game' },
]);

const index = buildSearchIndex(CATALOG.entries);
const slugs = (query: string) => search(index, query).map((entry) => entry.slug);

describe('catalogue search', () => {
  it.each([
    // exact name, then name prefix, then a word of the name, then inside the name, then the rest
    ['notes', ['notes', 'quick-notes', 'notebook']],
    ['note', ['notebook', 'notes', 'quick-notes', 'keynote']],
    ['NOTE', ['notebook', 'notes', 'quick-notes', 'keynote']],
    ['forecast', ['weather']],
    ['week', ['weather']],
    ['cafe', ['cafe']],
    ['café', ['cafe']],
    ['quick notes', ['quick-notes']],
    ['notes quick', ['quick-notes']],
    ['chess game', ['chess']],
    ['nothing like it', []],
    ['   ', []],
  ])('ranks %j as %j', (query, expected) => {
    expect(slugs(query)).toEqual(expected);
  });

  it('orders equal scores by name', () => {
    const tied = buildSearchIndex(
      catalog([
        { slug: 'b', name: 'Beta Maps' },
        { slug: 'a', name: 'Alpha Maps' },
      ]).entries,
    );
    expect(search(tied, 'maps').map((entry) => entry.slug)).toEqual(['a', 'b']);
  });

  it('folds accents and case', () => {
    expect(fold('Ça Über')).toBe('ca uber');
  });
});

describe('reading the catalogue', () => {
  it('keeps usable entries, drops broken ones and repeated slugs, sorts into lists', () => {
    const read = readCatalog(
      JSON.stringify({
        entries: [
          { slug: 'a', name: 'A', installable: 'web', category: 'tool' },
          { slug: 'b', name: 'B', category: 'game' },
          { slug: 'c', name: 'C', category: 'weird' },
          { slug: 'c', name: 'C again' },
          { slug: 'Bad', name: 'Bad' },
          { slug: 'xn--x', name: 'Punycode' },
          { slug: 'd' },
          'text',
          { slug: 'e', name: 'E', icon: 'http://e.example/icon.png', runsOn: ['phone'] },
        ],
        collections: [
          { id: 'new', title: 'New', slugs: ['b', 'zz', 'b', 'a'] },
          { id: 'empty', title: 'Empty', slugs: ['zz'] },
        ],
      }),
    )!;
    expect(read.entries.map((entry) => [entry.slug, entry.kind])).toEqual([
      ['a', 'tool'],
      ['b', 'game'],
      ['c', 'app'],
      ['e', 'app'],
    ]);
    expect(read.bySlug.get('e')).toMatchObject({ icon: '', opens: 'unsupported', runsOn: ['phone'] });
    expect(read.collections).toEqual([{ id: 'new', title: 'New', slugs: ['b', 'a'] }]);
  });

  it.each(['not json', '[]', '{"entries": {}}', 'null'])('refuses %j as a catalogue', (text) => {
    expect(readCatalog(text)).toBeNull();
  });
});
