import { useCallback, useMemo, useRef, useState } from 'react';
import type { Retry, RetryPhase } from './FailureNotice';
import type { Tab } from './tabs';

// The lists the screens' notices speak for.
export type ListName = 'catalog' | 'pins' | 'userApps';

// What each list came to when "Try again" asked for it again, joined its read on the way, or found
// it loaded: whether it loaded.
export type ListReads = Record<ListName, Promise<boolean>>;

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
// that failed; the press's outcome is what the notice's own lists came to, told until the person
// moves on or a read of those lists that the press did not start has answered. Once the outcome is
// there the press's reads have all ended, so every read of the lists seen from then on, one already
// on its way or one started later, is such a read; it says nothing about the press. `reading` says
// which lists are being read, whoever asked.
export function useRetry(
  readAgain: () => ListReads,
  reading: Readonly<Record<ListName, boolean>>,
  lists: readonly ListName[],
  focusScreen: () => void,
): RetryHandle {
  const [phase, setPhase] = useState<RetryPhase>('idle');
  const press = useRef(0);

  const forget = useCallback(() => {
    press.current += 1;
    setPhase('idle');
  }, []);

  const tryAgain = useCallback(() => {
    const mine = ++press.current;
    const outcome = (next: RetryPhase) => {
      if (press.current === mine) setPhase(next);
    };
    setPhase('trying');
    const reads = readAgain();
    Promise.all(lists.map((list) => reads[list])).then(
      (loaded) => outcome(loaded.every(Boolean) ? 'loaded' : 'failed'),
      () => outcome('failed'),
    );
  }, [readAgain, lists]);

  // Decided while rendering, so that no notice is drawn, not even once, with the outcome of a press
  // that such a read has ended.
  const ownReading = lists.some((list) => reading[list]);
  const [readSinceOutcome, setReadSinceOutcome] = useState(false);
  const readSeen = told(phase) && (readSinceOutcome || ownReading);
  if (readSeen && !ownReading) {
    setPhase('idle');
    setReadSinceOutcome(false);
  } else if (readSeen !== readSinceOutcome) {
    setReadSinceOutcome(readSeen);
  }

  const loadedTold = useCallback(() => setPhase((now) => (now === 'loaded' ? 'idle' : now)), []);
  const retry = useMemo<Retry>(
    () => ({ phase, reading: ownReading, tryAgain, told: loadedTold, focusScreen }),
    [phase, ownReading, tryAgain, loadedTold, focusScreen],
  );
  return { retry, forget };
}
