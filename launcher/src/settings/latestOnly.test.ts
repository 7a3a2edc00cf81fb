import { describe, expect, it, vi } from 'vitest';
import { LatestOnlySender } from './latestOnly';

function deferred() {
  let resolve!: () => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<void>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

describe('LatestOnlySender', () => {
  it('never overlaps calls and sends only the latest of the values that waited', async () => {
    const sent: string[] = [];
    const pending: Array<ReturnType<typeof deferred>> = [];
    let running = 0;
    let most = 0;
    const sender = new LatestOnlySender<string>((value) => {
      sent.push(value);
      running += 1;
      most = Math.max(most, running);
      const step = deferred();
      pending.push(step);
      return step.promise.finally(() => {
        running -= 1;
      });
    });
    sender.push('dark');
    sender.push('light');
    sender.push('system');
    expect(sent).toEqual(['dark']);
    pending[0]!.resolve();
    await vi.waitFor(() => expect(sent).toEqual(['dark', 'system']));
    pending[1]!.reject('lock');
    await sender.idle();
    sender.push('dark');
    await vi.waitFor(() => expect(pending).toHaveLength(3));
    pending[2]!.resolve();
    await sender.idle();
    expect(sent).toEqual(['dark', 'system', 'dark']);
    expect(most).toBe(1);
  });
});
