import {
  fetchPins,
  fetchRecommendations,
  savePins,
  type AuthorizedRequest,
  type Recommendation,
} from '../api/maker';
import { Store } from './store';

// What Home shows for the signed-in person: their pins (kept with the maker) and recommendations,
// both cached per user so Home is filled before the API answers.

export const PINS_KEY = 'corvella:home:pins:v1';
export const RECOMMENDED_KEY = 'corvella:home:recommended:v1';
export const ROUTE_CHANGED_EVENT = 'corvella:shell:route-changed';
export const PERSONALISE_CHANGED_EVENT = 'corvella:personalise-changed';
const MAX_PINS = 100;

export interface PersonalState {
  pins: string[];
  recommended: Recommendation[];
  problem: boolean;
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
}

export class PersonalSource {
  readonly store: Store<PersonalState>;
  private readonly deps: PersonalDeps;
  // Pin changes go to the API one after another, each with the whole list.
  private saving: Promise<void> = Promise.resolve();

  constructor(deps: PersonalDeps) {
    this.deps = deps;
    const pins = readJson(deps.storage, PINS_KEY + userSuffix(deps.userId));
    const recommended = readJson(deps.storage, RECOMMENDED_KEY + userSuffix(deps.userId));
    this.store = new Store<PersonalState>({
      pins: Array.isArray(pins) ? pins.filter((slug): slug is string => typeof slug === 'string') : [],
      recommended: Array.isArray(recommended) ? (recommended as Recommendation[]) : [],
      problem: false,
    });
  }

  async load(): Promise<void> {
    const [pins, recommended] = await Promise.allSettled([
      fetchPins(this.deps.request),
      fetchRecommendations(this.deps.request),
    ]);
    if (pins.status === 'fulfilled') this.keepPins(pins.value);
    if (recommended.status === 'fulfilled') {
      writeJson(this.deps.storage, RECOMMENDED_KEY + userSuffix(this.deps.userId), recommended.value);
      this.store.set({ recommended: recommended.value });
      this.deps.win?.dispatchEvent(new Event(PERSONALISE_CHANGED_EVENT));
    }
    this.store.set({ problem: pins.status === 'rejected' });
  }

  isPinned(slug: string): boolean {
    return this.store.get().pins.includes(slug);
  }

  // Shown at once; the API's answer then replaces the list (a refusal puts the old one back).
  togglePin(slug: string): Promise<void> {
    const before = this.store.get().pins;
    const pins = before.includes(slug)
      ? before.filter((pinned) => pinned !== slug)
      : [...before, slug].slice(0, MAX_PINS);
    this.keepPins(pins);
    this.saving = this.saving.then(async () => {
      try {
        await savePins(this.deps.request, pins);
      } catch {
        if (this.store.get().pins === pins) this.keepPins(before);
      }
    });
    return this.saving;
  }

  private keepPins(pins: string[]): void {
    writeJson(this.deps.storage, PINS_KEY + userSuffix(this.deps.userId), pins);
    this.store.set({ pins });
    // Pinned apps decide whose reminders and schedules the shell keeps.
    this.deps.win?.dispatchEvent(new Event(ROUTE_CHANGED_EVENT));
  }
}
