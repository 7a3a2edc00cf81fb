import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RoundLoop } from './rounds';
import { giveUpAfter, NoAnswerError } from './timers';
import { advance } from './testKit';

describe('RoundLoop', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('starts the next round an interval after the previous one ended', async () => {
    const starts: number[] = [];
    const loop = new RoundLoop(async () => {
      starts.push(Date.now());
      await new Promise((resolve) => setTimeout(resolve, 5_000));
    }, 20_000);
    const t0 = Date.now();
    loop.trigger();
    await advance(60_000);
    expect(starts.map((at) => at - t0)).toEqual([0, 25_000, 50_000]);
    loop.stop();
  });

  it('never overlaps: calls during a round make exactly one more round after it', async () => {
    let running = 0;
    let most = 0;
    const round = vi.fn(async () => {
      running += 1;
      most = Math.max(most, running);
      await new Promise((resolve) => setTimeout(resolve, 1_000));
      running -= 1;
    });
    const loop = new RoundLoop(round, null);
    loop.trigger();
    loop.trigger();
    loop.trigger();
    await advance(10_000);
    expect(round).toHaveBeenCalledTimes(2);
    expect(most).toBe(1);
  });

  it('ends for good when a round says stop, and survives a failing round', async () => {
    const outcomes: Array<() => Promise<'stop' | void>> = [
      async () => {
        throw new Error('shell away');
      },
      async () => 'stop',
    ];
    const round = vi.fn(() => outcomes.shift()!());
    const loop = new RoundLoop(round, 1_000);
    loop.trigger();
    await advance(10_000);
    loop.trigger();
    await advance(10_000);
    expect(round).toHaveBeenCalledTimes(2);
    expect(loop.isStopped).toBe(true);
  });
});

describe('giveUpAfter', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('rejects with "no answer" at the limit, not before', async () => {
    const outcome = giveUpAfter(new Promise(() => {}), 60_000).catch((error) => error);
    await advance(59_999);
    let settled = false;
    void outcome.then(() => (settled = true));
    await advance(0);
    expect(settled).toBe(false);
    await advance(1);
    expect(await outcome).toBeInstanceOf(NoAnswerError);
    expect(((await outcome) as Error).message).toBe('no answer');
  });
});
