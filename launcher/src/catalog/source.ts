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
  // What the latest answer of the API was not, kept while the next read is on its way: a read
  // asked for is no answer yet, and the notice about it would come and go under the person's focus.
  problem: CatalogProblem;
  // The number of the latest read the API answered. Reads are numbered as they start; one runs at
  // a time, so they answer in that order.
  answered: number;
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
    answered: 0,
  });
  private readonly deps: CatalogDeps;
  private running: Promise<boolean> | null = null;
  private started = 0;

  constructor(deps: CatalogDeps) {
    this.deps = deps;
  }

  // The number of the latest read started.
  get lastRead(): number {
    return this.started;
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
    const read = ++this.started;
    this.store.set({ loading: true });
    const cached = this.store.get().from === 'none' ? this.showCached() : Promise.resolve();
    const [, fresh] = await Promise.all([cached, this.fetchFresh(read)]);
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

  // The API's answer and the read's number in one change, so that no screen sees one without the
  // other.
  private answer(read: number, change: Partial<CatalogState>): void {
    this.store.set({ ...change, answered: read });
  }

  private async fetchFresh(read: number): Promise<boolean> {
    let body: string;
    try {
      const info = await this.deps.shellInfo.get();
      body = await fetchCatalogText(this.deps.fetch, info);
    } catch (error) {
      this.answer(read, { problem: error instanceof ShellInfoIncompleteError ? 'shellUnknown' : 'failed' });
      return false;
    }
    const catalog = readCatalog(body);
    if (!catalog) {
      this.answer(read, { problem: 'failed' });
      return false;
    }
    const fetchedAt = (this.deps.now ?? Date.now)();
    this.answer(read, { catalog, from: 'api', fetchedAt, problem: null });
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
