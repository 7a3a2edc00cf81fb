import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { probeLauncherReady, READY_GIVE_UP_MS, READY_POLL_INTERVAL_MS } from './ready';

function fakePage(renderAtMs: number | null, answer: () => Promise<unknown>) {
  const start = Date.now();
  return {
    hasRendered: vi.fn(() => renderAtMs !== null && Date.now() - start >= renderAtMs),
    launcherReady: vi.fn(answer),
    unregisterServiceWorkers: vi.fn(async () => {}),
    now: () => Date.now(),
  };
}

describe('probeLauncherReady', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('reports at once when the page has already rendered', async () => {
    const page = fakePage(0, async () => false);
    probeLauncherReady(page);
    await vi.advanceTimersByTimeAsync(0);
    expect(page.launcherReady).toHaveBeenCalledTimes(1);
  });

  it('reports once, on the first look after the first render', async () => {
    const page = fakePage(1_100, async () => false);
    probeLauncherReady(page);

    await vi.advanceTimersByTimeAsync(1_000);
    expect(page.launcherReady).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(READY_POLL_INTERVAL_MS);
    expect(page.launcherReady).toHaveBeenCalledTimes(1);

    await vi.advanceTimersByTimeAsync(READY_GIVE_UP_MS);
    expect(page.launcherReady).toHaveBeenCalledTimes(1);
    expect(page.hasRendered).toHaveBeenCalledTimes(6);
  });

  it.each<[string, () => Promise<unknown>, number]>([
    ['true unregisters the service workers', async () => true, 1],
    ['false keeps them', async () => false, 0],
    ['a truthy non-boolean keeps them', async () => 'true', 0],
    ['a failed call keeps them', async () => Promise.reject(new Error('lock')), 0],
  ])('an answer of %s', async (_name, answer, unregisterCalls) => {
    const page = fakePage(0, answer);
    probeLauncherReady(page);
    await vi.advanceTimersByTimeAsync(0);
    expect(page.unregisterServiceWorkers).toHaveBeenCalledTimes(unregisterCalls);
  });

  it('swallows a failure to unregister', async () => {
    const page = fakePage(0, async () => true);
    page.unregisterServiceWorkers.mockRejectedValue(new Error('denied'));
    probeLauncherReady(page);
    await expect(vi.advanceTimersByTimeAsync(0)).resolves.not.toThrow();
  });

  it('still reports a render at the last look', async () => {
    const page = fakePage(READY_GIVE_UP_MS, async () => false);
    probeLauncherReady(page);
    await vi.advanceTimersByTimeAsync(READY_GIVE_UP_MS);
    expect(page.launcherReady).toHaveBeenCalledTimes(1);
  });

  it('gives up when the page has not rendered within the limit', async () => {
    const page = fakePage(READY_GIVE_UP_MS + 1, async () => true);
    probeLauncherReady(page);
    await vi.advanceTimersByTimeAsync(READY_GIVE_UP_MS * 2);
    expect(page.launcherReady).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('gives up by the clock when timers run late', async () => {
    let clock = 0;
    const page = { ...fakePage(null, async () => true), now: () => clock };
    probeLauncherReady(page);
    clock = READY_GIVE_UP_MS; // a hidden window's timers may fire far apart
    await vi.advanceTimersByTimeAsync(READY_POLL_INTERVAL_MS);
    expect(vi.getTimerCount()).toBe(0);
    expect(page.hasRendered).toHaveBeenCalledTimes(2);
  });

  it('stops when cancelled', async () => {
    const page = fakePage(1_000, async () => true);
    const stop = probeLauncherReady(page);
    stop();
    await vi.advanceTimersByTimeAsync(READY_GIVE_UP_MS);
    expect(page.launcherReady).not.toHaveBeenCalled();
  });
});
