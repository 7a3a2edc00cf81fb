// The clock and timers the background loops run on; tests hand in fake ones.

export type TimerHandle = ReturnType<typeof setTimeout>;

export interface Timers {
  now(): number;
  setTimeout(run: () => void, ms: number): TimerHandle;
  clearTimeout(handle: TimerHandle | undefined): void;
}

// Looked up at each call, so that timers faked after this module loaded are the ones used.
export const systemTimers: Timers = {
  now: () => Date.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle),
};

export class NoAnswerError extends Error {
  constructor() {
    super('no answer');
    this.name = 'NoAnswerError';
  }
}

// Settles like the promise, or rejects with "no answer" once ms have passed. The work itself is
// not stopped: a shell call cannot be taken back, only no longer waited for.
export function giveUpAfter<T>(work: Promise<T>, ms: number, timers: Timers = systemTimers): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = timers.setTimeout(() => reject(new NoAnswerError()), ms);
    work.then(
      (value) => {
        timers.clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        timers.clearTimeout(timer);
        reject(error);
      },
    );
  });
}

// Waits ms at most for the work and goes on either way; the answer is null when it did not come.
export async function waitAtMost<T>(
  work: Promise<T>,
  ms: number,
  timers: Timers = systemTimers,
): Promise<T | null> {
  try {
    return await giveUpAfter(work, ms, timers);
  } catch {
    return null;
  }
}
