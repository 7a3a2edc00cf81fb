// The store catalogue as the launcher shows it. The document comes from the API (or the shell's
// cache of it) and is read leniently: an entry without a usable slug or name is left out, any
// other member that is missing or of the wrong type keeps its default.

export type EntryKind = 'app' | 'game' | 'tool';

// Whether the app opens in this shell: "update" asks for a newer shell, "unsupported" means it
// works elsewhere only (see runsOn), "browser" that it works only on the web.
export type Opens = 'here' | 'update' | 'unsupported' | 'browser';

export interface CatalogEntry {
  slug: string;
  name: string;
  kind: EntryKind;
  category: string;
  description: string;
  icon: string;
  themeColor: string;
  tags: string[];
  opens: Opens;
  // Where the app works: "desktop", "phone".
  runsOn: string[];
}

export interface Collection {
  id: string;
  title: string;
  slugs: string[];
}

export interface Catalog {
  entries: CatalogEntry[];
  bySlug: ReadonlyMap<string, CatalogEntry>;
  collections: Collection[];
}

export const EMPTY_CATALOG: Catalog = { entries: [], bySlug: new Map(), collections: [] };

const SLUG = /^(?!xn--)[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$/;
const COLOUR = /^#[0-9a-fA-F]{6}$/;
const MAX_COLLECTIONS = 20;

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function isAppSlug(value: unknown): value is string {
  return typeof value === 'string' && SLUG.test(value);
}

// Which list shows the entry: the maker's tools, games, or apps (unknown categories too).
function kindOf(item: Record<string, unknown>): EntryKind {
  if (item.installable === 'web') return 'tool';
  if (item.category === 'game') return 'game';
  return 'app';
}

// Only images the page may load: https addresses and data URLs of images.
function iconOf(value: unknown): string {
  const url = text(value);
  return url.startsWith('https://') || url.startsWith('data:image/') ? url : '';
}

function runsOnOf(value: unknown): string[] {
  if (!Array.isArray(value)) return ['desktop', 'phone'];
  return value.filter((word): word is string => word === 'desktop' || word === 'phone');
}

function tagsOf(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.filter((tag): tag is string => typeof tag === 'string').slice(0, 20);
}

function opensOf(item: Record<string, unknown>, runsOn: string[]): Opens {
  if (item.opens === 'update' || item.opens === 'unsupported') return item.opens;
  if (item.installable === 'browser') return 'browser';
  return runsOn.includes('desktop') ? 'here' : 'unsupported';
}

export function readEntry(value: unknown): CatalogEntry | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const item = value as Record<string, unknown>;
  if (!isAppSlug(item.slug) || typeof item.name !== 'string' || item.name.trim() === '') {
    return null;
  }
  const runsOn = runsOnOf(item.runsOn);
  return {
    slug: item.slug,
    name: item.name.trim(),
    kind: kindOf(item),
    category: text(item.category),
    description: text(item.description),
    icon: iconOf(item.icon),
    themeColor: COLOUR.test(text(item.themeColor)) ? text(item.themeColor).toLowerCase() : '',
    tags: tagsOf(item.tags),
    opens: opensOf(item, runsOn),
    runsOn,
  };
}

function readCollections(value: unknown, bySlug: ReadonlyMap<string, CatalogEntry>): Collection[] {
  if (!Array.isArray(value)) return [];
  const collections: Collection[] = [];
  for (const item of value) {
    if (typeof item !== 'object' || item === null) continue;
    const { id, title, slugs } = item as Record<string, unknown>;
    if (typeof id !== 'string' || typeof title !== 'string' || !Array.isArray(slugs)) continue;
    const known = slugs.filter((slug): slug is string => typeof slug === 'string' && bySlug.has(slug));
    if (known.length === 0 || collections.some((collection) => collection.id === id)) continue;
    collections.push({ id, title, slugs: [...new Set(known)] });
    if (collections.length === MAX_COLLECTIONS) break;
  }
  return collections;
}

// The catalogue document: an object whose "entries" is a list of apps. Null when the text is not
// such a document at all.
export function readCatalog(body: string): Catalog | null {
  let document: unknown;
  try {
    document = JSON.parse(body);
  } catch {
    return null;
  }
  if (typeof document !== 'object' || document === null) return null;
  const { entries, collections } = document as Record<string, unknown>;
  if (!Array.isArray(entries)) return null;
  const bySlug = new Map<string, CatalogEntry>();
  for (const value of entries) {
    const entry = readEntry(value);
    if (entry && !bySlug.has(entry.slug)) bySlug.set(entry.slug, entry);
  }
  return {
    entries: [...bySlug.values()],
    bySlug,
    collections: readCollections(collections, bySlug),
  };
}

export function entriesOfKind(catalog: Catalog, kind: EntryKind): CatalogEntry[] {
  return catalog.entries.filter((entry) => entry.kind === kind);
}
