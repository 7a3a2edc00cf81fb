// Sends values one at a time: a call never starts while the previous one runs, and of the values
// that came in meanwhile only the latest is sent next. A failed send is forgotten.
export class LatestOnlySender<T> {
  private readonly send: (value: T) => Promise<unknown>;
  private running = false;
  private pending: { value: T } | null = null;
  private idleWaiters: Array<() => void> = [];

  constructor(send: (value: T) => Promise<unknown>) {
    this.send = send;
  }

  push(value: T): void {
    this.pending = { value };
    if (!this.running) void this.drain();
  }

  // Settles once nothing is being sent and nothing waits.
  idle(): Promise<void> {
    if (!this.running) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  private async drain(): Promise<void> {
    this.running = true;
    while (this.pending) {
      const { value } = this.pending;
      this.pending = null;
      try {
        await this.send(value);
      } catch {
        // The shell keeps its last appearance; the next change tries again.
      }
    }
    this.running = false;
    const waiters = this.idleWaiters;
    this.idleWaiters = [];
    for (const resolve of waiters) resolve();
  }
}
