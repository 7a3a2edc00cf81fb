import {
  fetchPins,
  fetchRecommendations,
  savePins,
  type AuthorizedRequest,
  type Recommendation,
} from '../api/maker';
import { ROUTE_CHANGED_EVENT, type PageSignals } from '../loops/page';
import { SerialQueue } from '../loops/rounds';
import { systemTimers, type TimerHandle, type Timers } from '../loops/timers';
import { Store } from './store';

// What Home shows for the signed-in person: their pins (kept with the maker) and recommendations,
// both cached per user so Home is filled before the API answers.
//
// The API keeps the pins as one list that each save replaces whole. So the launcher never saves a
// list it has not first read from the API in this run: the cached list may be old (changed on
// another computer), and a list built on it would wipe the account's pins. Until the read
// succeeds, pinning waits. A failed read is tried again on its own: after a pause that grows with
// each failure, and at once when the window gains the focus or the network comes back.

export const PINS_KEY = 'corvella:home:pins:v1';
export const RECOMMENDED_KEY = 'corvella:home:recommended:v1';
export const PERSONALISE_CHANGED_EVENT = 'corvella:personalise-changed';
const MAX_PINS = 100;
export const PINS_RETRY_FIRST_MS = 5_000;
export const PINS_RETRY_MOST_MS = 300_000;

// "loading" until the API's list arrives, "known" from then on, "failed" when it never came.
export type PinsStatus = 'loading' | 'known' | 'failed';

export interface PersonalState {
  pins: string[];
  pinsStatus: PinsStatus;
  // The number of the latest read of the pins that answered (a failed list stays "failed" while
  // one is on its way). Reads are numbered as they start and answer in that order.
  pinsAnswered: number;
  // A pin change the API refused; the list shown is the API's again.
  saveFailed: number;
  recommended: Recommendation[];
}

function userSuffix(userId: string | null): string {
  return `:${userId ?? 'anon'}`;
}

function readJson(storage: Storage | null, key: string): unknown {
  try {
    return JSON.parse(storage?.getItem(key) ?? 'null');
  } catch {
    return null;
  }
}

function writeJson(storage: Storage | null, key: string, value: unknown): void {
  try {
    storage?.setItem(key, JSON.stringify(value));
  } catch {
    // Only the next start shows Home a moment later.
  }
}

export interface PersonalDeps {
  request: AuthorizedRequest;
  storage: Storage | null;
  userId: string | null;
  win?: Window;
  timers?: Timers;
}

export class PersonalSource {
  readonly store: Store<PersonalState>;
  private readonly deps: PersonalDeps;
  // Reads and saves of the pins, one after another: a read answers with every earlier save in it,
  // and each save sends the list as the reads and saves before it left it.
  private readonly pinWork = new SerialQueue();
  // Pin changes made here: a read answers the list only while none waits to be saved, and a save
  // answers it only when no change came after it.
  private edits = 0;
  private unsaved = 0;
  private readonly timers: Timers;
  private reads = 0;
  private readsStarted = 0;
  // The last read asked for: it ends after every read before it.
  private lastRead: Promise<void> = Promise.resolve();
  private watching = false;
  private retryPause = PINS_RETRY_FIRST_MS;
  private retryTimer: TimerHandle | undefined;

  constructor(deps: PersonalDeps) {
    this.deps = deps;
    this.timers = deps.timers ?? systemTimers;
    const pins = readJson(deps.storage, PINS_KEY + userSuffix(deps.userId));
    const recommended = readJson(deps.storage, RECOMMENDED_KEY + userSuffix(deps.userId));
    this.store = new Store<PersonalState>({
      pins: Array.isArray(pins) ? pins.filter((slug): slug is string => typeof slug === 'string') : [],
      pinsStatus: 'loading',
      pinsAnswered: 0,
      saveFailed: 0,
      recommended: Array.isArray(recommended) ? (recommended as Recommendation[]) : [],
    });
  }

  // Reads the pins and the recommendations; a failed read of the pins is shown as such (a list
  // read earlier in this run stays known) until a later read succeeds.
  async load(): Promise<void> {
    await Promise.all([this.loadPins(), this.loadRecommendations()]);
  }

  // The number of the latest read of the pins started.
  get lastPinsRead(): number {
    return this.readsStarted;
  }

  // Only the pins, when they are what failed.
  loadPins(): Promise<void> {
    this.timers.clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
    this.reads += 1;
    const read = ++this.readsStarted;
    this.lastRead = this.pinWork.run(async () => {
      let status: PinsStatus = 'known';
      try {
        const pins = await fetchPins(this.deps.request);
        if (this.unsaved === 0) this.keepPins(pins);
        this.retryPause = PINS_RETRY_FIRST_MS;
      } catch {
        status = this.store.get().pinsStatus === 'known' ? 'known' : 'failed';
      } finally {
        this.reads -= 1;
        // The status and the read's number in one change, so that no screen sees one without the
        // other.
        this.store.set({ pinsStatus: status, pinsAnswered: read });
        this.retryLater();
      }
    });
    return this.lastRead;
  }

  // Tries a failed read again on its own until it succeeds or the returned stop is called.
  watch(page: PageSignals): () => void {
    this.watching = true;
    const now = () => void this.retryFailed();
    const offs = [page.on('focus', now), page.on('online', now)];
    this.retryLater();
    return () => {
      this.watching = false;
      offs.forEach((off) => off());
      this.timers.clearTimeout(this.retryTimer);
      this.retryTimer = undefined;
    };
  }

  // Reads the pins again when their read failed; a read on its way is not asked for twice. Ends
  // when the read has: the person who asked sees its outcome.
  retryFailed(): Promise<void> {
    if (this.reads > 0) return this.lastRead;
    if (this.store.get().pinsStatus !== 'failed') return Promise.resolve();
    return this.loadPins();
  }

  private retryLater(): void {
    if (!this.watching || this.reads > 0 || this.retryTimer !== undefined) return;
    if (this.store.get().pinsStatus !== 'failed') return;
    this.retryTimer = this.timers.setTimeout(() => {
      this.retryTimer = undefined;
      void this.loadPins();
    }, this.retryPause);
    this.retryPause = Math.min(this.retryPause * 2, PINS_RETRY_MOST_MS);
  }

  private async loadRecommendations(): Promise<void> {
    try {
      const recommended = await fetchRecommendations(this.deps.request);
      writeJson(this.deps.storage, RECOMMENDED_KEY + userSuffix(this.deps.userId), recommended);
      this.store.set({ recommended });
      this.deps.win?.dispatchEvent(new Event(PERSONALISE_CHANGED_EVENT));
    } catch {
      // The cached recommendations stay; they are a suggestion, not the person's data.
    }
  }

  canPin(): boolean {
    return this.store.get().pinsStatus === 'known';
  }

  isPinned(slug: string): boolean {
    return this.store.get().pins.includes(slug);
  }

  // Shown at once and saved after the reads and saves before it; the API's answer then replaces
  // the list, and a refusal puts back the list from before. False, and nothing changes, while the
  // account's list is not known yet.
  togglePin(slug: string): boolean {
    if (!this.canPin()) return false;
    const before = this.store.get().pins;
    const pins = before.includes(slug)
      ? before.filter((pinned) => pinned !== slug)
      : [...before, slug].slice(0, MAX_PINS);
    const edit = ++this.edits;
    this.unsaved += 1;
    this.keepPins(pins);
    void this.pinWork.run(async () => {
      try {
        const saved = await savePins(this.deps.request, pins);
        if (saved && edit === this.edits) this.keepPins(saved);
      } catch {
        if (edit === this.edits) this.keepPins(before);
        this.store.set({ saveFailed: this.store.get().saveFailed + 1 });
      } finally {
        this.unsaved -= 1;
      }
    });
    return true;
  }

  private keepPins(pins: string[]): void {
    writeJson(this.deps.storage, PINS_KEY + userSuffix(this.deps.userId), pins);
    this.store.set({ pins });
    // Pinned apps decide whose reminders and schedules the shell keeps.
    this.deps.win?.dispatchEvent(new Event(ROUTE_CHANGED_EVENT));
  }
}
