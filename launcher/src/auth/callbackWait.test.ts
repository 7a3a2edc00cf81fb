import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  AFTER_RETURN_MS,
  CallbackWait,
  POLL_INTERVAL_MS,
  POLL_LIMIT_MS,
  VISIBLE_WAIT_MS,
  type VisibleWaitEnd,
} from './callbackWait';

function setUp() {
  const inbox: { text: string | null } = { text: null };
  const take = vi.fn(async () => {
    const text = inbox.text;
    inbox.text = null;
    return text;
  });
  const deliver = vi.fn<(text: string) => void>();
  const wait = new CallbackWait({ take, deliver, now: () => Date.now() });
  const ends: VisibleWaitEnd[] = [];
  const begin = () => wait.begin((why) => ends.push(why));
  return { inbox, take, deliver, wait, ends, begin };
}

const at = (ms: number) => vi.advanceTimersByTimeAsync(ms);

describe('waiting for the sign-in callback', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('takes at once, then every 600 ms', async () => {
    const t = setUp();
    t.begin();
    await at(0);
    expect(t.take).toHaveBeenCalledTimes(1);
    await at(POLL_INTERVAL_MS - 1);
    expect(t.take).toHaveBeenCalledTimes(1);
    await at(1);
    expect(t.take).toHaveBeenCalledTimes(2);
    await at(POLL_INTERVAL_MS * 10);
    expect(t.take).toHaveBeenCalledTimes(12);
  });

  it('stops polling after 10 minutes and leaves no timer behind', async () => {
    const t = setUp();
    t.begin();
    await at(POLL_LIMIT_MS);
    const taken = t.take.mock.calls.length;
    await at(POLL_LIMIT_MS);
    expect(t.take).toHaveBeenCalledTimes(taken);
    expect(t.wait.isPolling).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
    // A callback parked after the limit is left for the next start.
    t.inbox.text = 'corvella://auth/callback?code=late';
    await at(POLL_INTERVAL_MS);
    expect(t.deliver).not.toHaveBeenCalled();
  });

  it('ends the visible wait after 120 s but still delivers a later callback', async () => {
    const t = setUp();
    t.begin();
    await at(VISIBLE_WAIT_MS - 1);
    expect(t.ends).toEqual([]);
    await at(1);
    expect(t.ends).toEqual(['timed-out']);
    expect(t.wait.isPolling).toBe(true);

    await at(5 * 60_000);
    t.inbox.text = 'corvella://auth/callback?code=c&state=s';
    await at(POLL_INTERVAL_MS);
    expect(t.deliver).toHaveBeenCalledExactlyOnceWith('corvella://auth/callback?code=c&state=s');
    expect(t.wait.isPolling).toBe(false);
    expect(t.ends).toEqual(['timed-out']);
  });

  it('delivers the first callback once, ending the visible wait and the poll', async () => {
    const t = setUp();
    t.begin();
    await at(3_000);
    t.inbox.text = 'corvella://auth/callback?code=c&state=s';
    await at(POLL_INTERVAL_MS);
    expect(t.ends).toEqual(['callback']);
    expect(t.deliver).toHaveBeenCalledTimes(1);
    const taken = t.take.mock.calls.length;
    await at(60_000);
    expect(t.take).toHaveBeenCalledTimes(taken);
  });

  it('keeps polling through failed takes and empty answers', async () => {
    const t = setUp();
    t.take.mockRejectedValueOnce('lock').mockResolvedValueOnce('');
    t.begin();
    await at(POLL_INTERVAL_MS * 2);
    t.inbox.text = 'corvella://auth/callback?code=c';
    await at(POLL_INTERVAL_MS);
    expect(t.deliver).toHaveBeenCalledExactlyOnceWith('corvella://auth/callback?code=c');
  });

  it('ends the visible wait 6 s after the window comes back having been left', async () => {
    const t = setUp();
    t.begin();
    await at(1_000);
    t.wait.windowLeft();
    await at(20_000);
    t.wait.windowBack();
    await at(AFTER_RETURN_MS - 1);
    expect(t.ends).toEqual([]);
    await at(1);
    expect(t.ends).toEqual(['returned']);
    expect(t.wait.isPolling).toBe(true);
  });

  it('counts a window left just before the wait began', async () => {
    const t = setUp();
    t.wait.windowLeft();
    t.begin();
    await at(30_000);
    t.wait.windowBack();
    await at(AFTER_RETURN_MS);
    expect(t.ends).toEqual(['returned']);
  });

  it('does not end the visible wait on focus that was never lost', async () => {
    const t = setUp();
    t.begin();
    t.wait.windowBack();
    await at(VISIBLE_WAIT_MS - 1);
    expect(t.ends).toEqual([]);
  });

  it('ends at once when the window comes back after the visible wait is over', async () => {
    let clock = 0;
    const t = setUp();
    const wait = new CallbackWait({ take: t.take, deliver: t.deliver, now: () => clock });
    const ends: VisibleWaitEnd[] = [];
    wait.begin((why) => ends.push(why));
    wait.windowLeft();
    clock = VISIBLE_WAIT_MS; // a hidden window's timers may be held back
    wait.windowBack();
    expect(ends).toEqual(['timed-out']);
    wait.dispose();
  });

  it('ends the visible wait on cancel and keeps polling', async () => {
    const t = setUp();
    t.begin();
    t.wait.cancel();
    expect(t.ends).toEqual(['cancelled']);
    t.inbox.text = 'corvella://auth/callback?code=c';
    await at(POLL_INTERVAL_MS);
    expect(t.deliver).toHaveBeenCalledTimes(1);
  });

  it('lets a new sign-in take over the running poll with a fresh time limit', async () => {
    const t = setUp();
    const firstEnds: VisibleWaitEnd[] = [];
    const start = Date.now();
    t.wait.begin((why) => firstEnds.push(why));
    await at(60_000);

    const before = t.take.mock.calls.length;
    t.begin();
    await at(POLL_INTERVAL_MS * 10);
    // One poll, not two side by side.
    expect(t.take.mock.calls.length - before).toBe(10);

    await at(VISIBLE_WAIT_MS);
    expect(firstEnds).toEqual([]);
    expect(t.ends).toEqual(['timed-out']);

    // Past the first sign-in's limit, inside the second one's.
    await at(start + POLL_LIMIT_MS + 30_000 - Date.now());
    expect(t.wait.isPolling).toBe(true);
    t.inbox.text = 'corvella://auth/callback?code=second';
    await at(POLL_INTERVAL_MS);
    expect(t.deliver).toHaveBeenCalledExactlyOnceWith('corvella://auth/callback?code=second');
  });
});

describe('a callback for another sign-in', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('is dropped while the visible wait and the poll go on', async () => {
    const t = setUp();
    const answersSignIn = vi.fn(async (text: string) => text.endsWith('state=mine'));
    const wait = new CallbackWait({ take: t.take, deliver: t.deliver, answersSignIn, now: Date.now });
    const ends: VisibleWaitEnd[] = [];
    wait.begin((why) => ends.push(why));
    t.inbox.text = 'corvella://auth/callback?code=c&state=x';
    await at(POLL_INTERVAL_MS);
    expect(t.deliver).not.toHaveBeenCalled();
    expect(ends).toEqual([]);
    expect(wait.isPolling).toBe(true);
    expect(wait.isWaitingVisibly).toBe(true);

    t.inbox.text = 'corvella://auth/callback?code=c&state=mine';
    await at(POLL_INTERVAL_MS);
    expect(t.deliver).toHaveBeenCalledExactlyOnceWith('corvella://auth/callback?code=c&state=mine');
    expect(ends).toEqual(['callback']);
    wait.dispose();
  });
});
