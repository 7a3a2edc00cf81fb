import { useCallback, useMemo, useRef, useState } from 'react';
import type { Retry, RetryPhase } from './FailureNotice';
import type { Tab } from './tabs';

// The lists the screens' notices speak for.
export type ListName = 'catalog' | 'pins' | 'userApps';

// What "Try again" asked of one list: the number of the last read of it that the press started or
// joined (else of the last read started before the press), and, once that read has answered,
// whether the list has loaded. A read numbered above it is one the press did not start.
export interface ListRead {
  read: number;
  loaded: Promise<boolean>;
}

export type ListReads = Record<ListName, ListRead>;

// Each screen's notice speaks for the lists the screen shows.
export const NOTICE_LISTS: Record<Tab, readonly ListName[]> = {
  home: ['catalog', 'pins', 'userApps'],
  apps: ['catalog'],
  games: ['catalog'],
  tools: ['catalog'],
  search: [],
  build: ['userApps'],
  settings: ['userApps'],
};

export interface RetryHandle {
  retry: Retry;
  // The person moved to another screen: what their press came to is no longer told.
  forget(): void;
}

function told(phase: RetryPhase): boolean {
  return phase === 'failed' || phase === 'loaded';
}

// "Try again" on the screen whose notice speaks for `lists`. `readAgain` asks again for every list
// that failed and joins the reads on their way; the press's outcome is what the notice's own lists
// came to, told until the person moves on or presses again, or until a read of those lists that the
// press did not start has answered. Such an answer, before the outcome or after it, is newer than
// what the press found: "Loaded." beside a list that has failed since, or "Tried again" for a list
// loaded since, would be untrue. `answered` is the number of each list's latest answered read.
export function useRetry(
  readAgain: () => ListReads,
  answered: Readonly<Record<ListName, number>>,
  lists: readonly ListName[],
  focusScreen: () => void,
): RetryHandle {
  const [phase, setPhase] = useState<RetryPhase>('idle');
  const press = useRef(0);
  // The last read of each list that is the latest press's own.
  const [pressReads, setPressReads] = useState<Readonly<Record<ListName, number>> | null>(null);

  const forget = useCallback(() => {
    press.current += 1;
    setPhase('idle');
  }, []);

  const tryAgain = useCallback(() => {
    const mine = ++press.current;
    const outcome = (next: RetryPhase) => {
      if (press.current === mine) setPhase(next);
    };
    const reads = readAgain();
    setPressReads({ catalog: reads.catalog.read, pins: reads.pins.read, userApps: reads.userApps.read });
    setPhase('trying');
    Promise.all(lists.map((list) => reads[list].loaded)).then(
      (loaded) => outcome(loaded.every(Boolean) ? 'loaded' : 'failed'),
      () => outcome('failed'),
    );
  }, [readAgain, lists]);

  // Decided while rendering, so that no notice is drawn, not even once, with the outcome of a press
  // that such an answer has overtaken.
  const overtaken = pressReads !== null && lists.some((list) => answered[list] > pressReads[list]);
  if (told(phase) && overtaken) setPhase('idle');

  const loadedTold = useCallback(() => setPhase((now) => (now === 'loaded' ? 'idle' : now)), []);
  const retry = useMemo<Retry>(
    () => ({ phase, tryAgain, told: loadedTold, focusScreen }),
    [phase, tryAgain, loadedTold, focusScreen],
  );
  return { retry, forget };
}
