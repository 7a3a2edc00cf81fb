import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { Retry, RetryPhase } from './FailureNotice';

export interface RetryHandle {
  retry: Retry;
  // The person moved to another screen: what their press came to is no longer told.
  forget(): void;
}

function told(phase: RetryPhase): boolean {
  return phase === 'failed' || phase === 'loaded';
}

// "Try again" on the screens: `readAgain` asks again for every list that failed and tells whether
// all of them loaded; `reading` says whether a read of any list is on its way, asked for or not.
// The outcome of a press is decided when the reads it asked for end, and told until the person
// moves on or a read they did not ask for (the network back, a refresh, a list retrying on its
// own) has answered: such a read says nothing about their press.
export function useRetry(readAgain: () => Promise<boolean>, reading: boolean, focusScreen: () => void): RetryHandle {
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
    readAgain().then(
      (loaded) => outcome(loaded ? 'loaded' : 'failed'),
      () => outcome('failed'),
    );
  }, [readAgain]);

  // A read already on its way when the outcome came is not one that starts after it.
  const readingAtOutcome = useRef<boolean | null>(null);
  const unaskedRead = useRef(false);
  useEffect(() => {
    if (!told(phase)) {
      readingAtOutcome.current = null;
      unaskedRead.current = false;
      return;
    }
    if (readingAtOutcome.current === null) {
      readingAtOutcome.current = reading;
      return;
    }
    if (reading) {
      if (!readingAtOutcome.current) unaskedRead.current = true;
      return;
    }
    readingAtOutcome.current = false;
    if (unaskedRead.current) forget();
  }, [phase, reading, forget]);

  const loadedTold = useCallback(() => setPhase((now) => (now === 'loaded' ? 'idle' : now)), []);
  const retry = useMemo<Retry>(
    () => ({ phase, reading, tryAgain, told: loadedTold, focusScreen }),
    [phase, reading, tryAgain, loadedTold, focusScreen],
  );
  return { retry, forget };
}
