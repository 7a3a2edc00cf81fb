import { fetchCatalogText } from '../api/maker';
import type { FetchFunction, HostCall } from '../shell/fetch';
import { ShellInfoIncompleteError, type ShellInfoSource } from '../shell/info';
import { readCatalog, type Catalog } from './entries';
import { Store } from './store';

// The catalogue on screen: the shell's cached copy first (catalog_cached), then a fresh one from
// the API, which the shell keeps for next time (catalog_keep).

export type CatalogProblem = 'shellUnknown' | 'failed' | null;

export interface CatalogState {
  catalog: Catalog | null;
  // Where the catalogue shown came from.
  from: 'none' | 'cache' | 'api';
  // When the catalogue shown was fetched (milliseconds since 1970), when known.
  fetchedAt: number | null;
  loading: boolean;
  problem: CatalogProblem;
}

export interface CatalogDeps {
  call: HostCall;
  fetch: FetchFunction;
  shellInfo: ShellInfoSource;
  // Where the time of the copy the shell keeps is noted: the shell hands back only its text.
  storage?: Storage | null;
  now?: () => number;
}

// When the copy the shell keeps was fetched, in milliseconds since 1970.
export const CATALOG_KEPT_KEY = 'corvella:home:catalog-kept:v1';

export class CatalogSource {
  readonly store = new Store<CatalogState>({
    catalog: null,
    from: 'none',
    fetchedAt: null,
    loading: false,
    problem: null,
  });
  private readonly deps: CatalogDeps;
  private running: Promise<boolean> | null = null;

  constructor(deps: CatalogDeps) {
    this.deps = deps;
  }

  // Shows the cached catalogue (unless a fresh one is already there) and fetches a fresh one, or
  // joins the load on its way. Tells whether a fresh catalogue came.
  load(): Promise<boolean> {
    this.running ??= this.run().finally(() => {
      this.running = null;
    });
    return this.running;
  }

  private async run(): Promise<boolean> {
    this.store.set({ loading: true, problem: null });
    const cached = this.store.get().from === 'none' ? this.showCached() : Promise.resolve();
    const [, fresh] = await Promise.all([cached, this.fetchFresh()]);
    this.store.set({ loading: false });
    return fresh;
  }

  private async showCached(): Promise<void> {
    let text: unknown;
    try {
      text = await this.deps.call('catalog_cached');
    } catch {
      return;
    }
    const catalog = typeof text === 'string' ? readCatalog(text) : null;
    if (catalog && this.store.get().from === 'none') {
      this.store.set({ catalog, from: 'cache', fetchedAt: this.keptAt() });
    }
  }

  private keptAt(): number | null {
    let text: string | null | undefined;
    try {
      text = this.deps.storage?.getItem(CATALOG_KEPT_KEY);
    } catch {
      return null;
    }
    const at = Number(text);
    return text && Number.isSafeInteger(at) && at > 0 ? at : null;
  }

  private noteKept(at: number): void {
    try {
      this.deps.storage?.setItem(CATALOG_KEPT_KEY, String(at));
    } catch {
      // The offline notice then says only that the copy is older.
    }
  }

  private async fetchFresh(): Promise<boolean> {
    let body: string;
    try {
      const info = await this.deps.shellInfo.get();
      body = await fetchCatalogText(this.deps.fetch, info);
    } catch (error) {
      this.store.set({ problem: error instanceof ShellInfoIncompleteError ? 'shellUnknown' : 'failed' });
      return false;
    }
    const catalog = readCatalog(body);
    if (!catalog) {
      this.store.set({ problem: 'failed' });
      return false;
    }
    const fetchedAt = (this.deps.now ?? Date.now)();
    this.store.set({ catalog, from: 'api', fetchedAt });
    try {
      await this.deps.call('catalog_keep', {
        answer: { status: 200, etag: null, cacheControl: null, body },
      });
      this.noteKept(fetchedAt);
    } catch {
      // The shell keeps its older copy; the next fetch tries again.
    }
    return true;
  }
}
