import { systemTimers, type TimerHandle, type Timers } from './timers';

// A background loop made of rounds: a round never overlaps another; asking for a round while one
// runs makes exactly one more round right after it; with an interval, the next round comes that
// long after the previous one ended. A round that answers "stop" ends the loop for good.

export type RoundOutcome = 'stop' | void;

export class RoundLoop {
  private readonly round: () => Promise<RoundOutcome>;
  private readonly intervalMs: number | null;
  private readonly timers: Timers;
  private running = false;
  private again = false;
  private stopped = false;
  private timer: TimerHandle | undefined;

  constructor(round: () => Promise<RoundOutcome>, intervalMs: number | null, timers: Timers = systemTimers) {
    this.round = round;
    this.intervalMs = intervalMs;
    this.timers = timers;
  }

  get isStopped(): boolean {
    return this.stopped;
  }

  get isRunning(): boolean {
    return this.running;
  }

  // Runs a round now, or once more after the one that runs.
  trigger(): void {
    if (this.stopped) return;
    if (this.running) {
      this.again = true;
      return;
    }
    this.timers.clearTimeout(this.timer);
    this.timer = undefined;
    void this.run();
  }

  stop(): void {
    this.stopped = true;
    this.timers.clearTimeout(this.timer);
    this.timer = undefined;
  }

  private async run(): Promise<void> {
    this.running = true;
    this.again = false;
    let outcome: RoundOutcome = undefined;
    try {
      outcome = await this.round();
    } catch {
      // A failed round is retried by the next one.
    }
    this.running = false;
    if (outcome === 'stop') this.stop();
    if (this.stopped) return;
    if (this.again) {
      this.trigger();
      return;
    }
    if (this.intervalMs !== null) {
      this.timer = this.timers.setTimeout(() => this.trigger(), this.intervalMs);
    }
  }
}

// Runs jobs one after another, each after the previous one settled.
export class SerialQueue {
  private tail: Promise<unknown> = Promise.resolve();

  run<T>(job: () => Promise<T>): Promise<T> {
    const result = this.tail.then(job, job);
    this.tail = result.catch(() => {});
    return result;
  }
}
