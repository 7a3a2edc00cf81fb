import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AnalyticsClient } from '../analytics/client';
import { CONSENT_KEY, initialConsent } from '../analytics/consent';
import { createErrorCollector, type ErrorCollector, type ErrorReport } from '../boot/earlyErrors';
import { Analytics, handoffToken, INSTALL_KEY, REFRESH_INTERVAL_MS } from './analyticsHandoff';
import { advance, fakePage, fakeShell, memoryStorage } from './testKit';

const DISTINCT = '0193b1c2-7d4e-7f00-a000-000000000001';
const SESSION = '0193b1c2-7d4e-7f00-b000-000000000002';
const TOKEN = `v1.${DISTINCT}.${SESSION}.1`;

function fakeClient(): AnalyticsClient & { captured: string[]; optedOut: boolean } {
  const client = {
    captured: [] as string[],
    optedOut: false,
    distinctId: () => DISTINCT,
    sessionId: () => SESSION,
    capture: (event: string) => void client.captured.push(event),
    register: () => {},
    optOut: () => {
      client.optedOut = true;
    },
  };
  return client;
}

function setUp(
  options: { stored?: string; timeZone?: string; loadMs?: number; fresh?: boolean; errors?: ErrorCollector } = {},
) {
  const shell = fakeShell({
    crash_records: () => [{ id: 'c1', at: 1, kind: 'panic' }],
    usage_records: () => [{ id: 'u1', at: 1, app: 'notes', seconds: 10, visits: 1 }],
  });
  const { page } = fakePage();
  const storage = memoryStorage(options.stored ? { [CONSENT_KEY]: options.stored } : {});
  if (options.fresh) storage.setItem(INSTALL_KEY, 'waiting');
  const client = fakeClient();
  const load = vi.fn(
    () => new Promise<AnalyticsClient>((resolve) => setTimeout(() => resolve(client), options.loadMs ?? 0)),
  );
  const fetch = vi.fn(async () => new Response('{"status":1}'));
  const analytics = new Analytics({
    call: shell.call,
    page,
    storage,
    fetch,
    load,
    key: 'phc_test',
    intakeUrl: 'https://analytics.corvella.app/i/v0/e/',
    timeZone: options.timeZone ?? 'America/New_York',
    earlyErrors: options.errors,
    shellInfo: async () => ({
      platform: 'linux',
      version: '0.3.4',
      store: 'direct',
      fresh: true,
      clearsDevice: true,
      toolSession: true,
      builder: true,
      tablet: false,
    }),
  });
  const handoffs = () => shell.calls('set_handoff').map((c) => c.args.value);
  return { shell, page, storage, client, load, fetch, analytics, handoffs };
}

describe('analytics consent', () => {
  it.each<[string | null, string, string]>([
    [null, 'America/New_York', 'granted'],
    [null, 'Europe/Berlin', 'ask'],
    [null, 'Atlantic/Canary', 'ask'],
    [null, 'Atlantic/Reykjavik', 'ask'],
    [null, 'Atlantic/Bermuda', 'granted'],
    ['denied', 'America/New_York', 'denied'],
    ['granted', 'Europe/Paris', 'granted'],
    ['maybe', 'Europe/Paris', 'ask'],
  ])('stored %s in %s: %s', (stored, zone, expected) => {
    const storage = memoryStorage(stored ? { [CONSENT_KEY]: stored } : {});
    expect(initialConsent(storage, zone)).toBe(expected);
  });

  it.each([
    ['v1 ids', DISTINCT, SESSION, TOKEN],
    ['a 7-byte id', 'abcdefg', SESSION, null],
    ['an empty session', DISTINCT, '', null],
    ['a dot in an id', 'abc.defgh', SESSION, null],
  ])('hand-off token from %s', (_name, distinct, session, expected) => {
    expect(handoffToken(distinct, session)).toBe(expected);
  });
});

function earlyError(message: string): ErrorReport {
  return { kind: 'error', name: 'TypeError', message, stack: '', source: '/a.js', line: 1, column: 2, at: 0 };
}

describe('analytics and the early errors', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('takes the queued errors over once it runs, and later ones as they come', async () => {
    const errors = createErrorCollector();
    errors.add(earlyError('before'));
    const t = setUp({ errors });
    t.analytics.start();
    await advance(0);
    errors.add(earlyError('after'));
    expect(t.client.captured.filter((event) => event === '$exception')).toHaveLength(2);
    expect(errors.queued()).toEqual([]);
  });

  it('leaves them untouched without consent, and drops those raised after a refusal', async () => {
    const denied = createErrorCollector();
    denied.add(earlyError('before'));
    const refused = setUp({ stored: 'denied', errors: denied });
    refused.analytics.start();
    await advance(0);
    expect(denied.queued()).toHaveLength(1);
    expect(refused.client.captured).toEqual([]);

    const errors = createErrorCollector();
    const t = setUp({ errors });
    t.analytics.start();
    await advance(0);
    t.analytics.answer(false);
    errors.add(earlyError('while refused'));
    expect(t.client.captured).toEqual([]);
  });
});

describe('analytics and the shell', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('with consent denied: records cleared, hand-off removed, nothing loaded or sent', async () => {
    const t = setUp({ stored: 'denied' });
    t.analytics.start();
    await advance(REFRESH_INTERVAL_MS * 2);
    expect(t.shell.commands().sort()).toEqual(['crash_clear', 'set_handoff', 'usage_clear']);
    expect(t.handoffs()).toEqual([null]);
    expect(t.load).not.toHaveBeenCalled();
    expect(t.fetch).not.toHaveBeenCalled();
  });

  it('asks first where it must, and touches nothing until the answer', async () => {
    const t = setUp({ timeZone: 'Europe/Madrid' });
    t.analytics.start();
    await advance(60_000);
    expect(t.analytics.consent).toBe('ask');
    expect(t.shell.log).toEqual([]);
    t.analytics.answer(false);
    await advance(0);
    expect(t.storage.getItem(CONSENT_KEY)).toBe('denied');
    expect(t.shell.commands().sort()).toEqual(['crash_clear', 'set_handoff', 'usage_clear']);
    expect(t.fetch).not.toHaveBeenCalled();
  });

  it('once ready: hand-off, one crash upload, usage upload; the first install reported', async () => {
    const t = setUp({ fresh: true });
    t.analytics.start();
    await advance(0);
    expect(t.handoffs()).toEqual([TOKEN]);
    expect(t.shell.commands()).toEqual([
      'set_handoff',
      'crash_records',
      'crash_done',
      'usage_records',
      'usage_done',
    ]);
    expect(t.client.captured).toEqual(['shell_installed']);
    expect(t.storage.getItem(INSTALL_KEY)).toBe('done');
  });

  it('refreshes on return at most every 10 s and every 10 minutes; crashes only once', async () => {
    const t = setUp();
    t.analytics.start();
    await advance(0);
    t.page.focus();
    await advance(9_999);
    t.page.visible();
    await advance(0);
    expect(t.handoffs()).toHaveLength(1);
    await advance(1);
    t.page.focus();
    await advance(0);
    expect(t.handoffs()).toHaveLength(2);
    await advance(REFRESH_INTERVAL_MS);
    expect(t.handoffs()).toHaveLength(3);
    expect(t.shell.calls('crash_records')).toHaveLength(1);
    expect(t.shell.calls('usage_records')).toHaveLength(3);
  });

  it('withdrawn consent: no upload after it, and the hand-off removed after the running round', async () => {
    const t = setUp();
    let release = (_: unknown) => {};
    t.shell.handlers.usage_records = () => new Promise((resolve) => (release = resolve));
    t.analytics.start();
    await advance(0);
    t.analytics.answer(false);
    release([{ id: 'u1', at: 1, app: 'notes', seconds: 10, visits: 1 }]);
    await advance(REFRESH_INTERVAL_MS);
    expect(t.handoffs()).toEqual([TOKEN, null]);
    expect(t.shell.calls('usage_done')).toEqual([]);
    expect(t.shell.calls('usage_clear')).toHaveLength(1);
    expect(t.client.optedOut).toBe(true);
    expect(t.fetch).toHaveBeenCalledTimes(1); // the crash record, before the answer
  });

  it('consent given again after a refusal starts over', async () => {
    const t = setUp();
    t.analytics.start();
    await advance(0);
    t.analytics.answer(false);
    await advance(0);
    t.analytics.answer(true);
    await advance(0);
    expect(t.handoffs()).toEqual([TOKEN, null, TOKEN]);
    expect(t.analytics.running()).toBe(true);
    expect(t.shell.calls('crash_records')).toHaveLength(1); // once per start of the launcher
  });

  it('opening an app waits at most 1.5 s for analytics to be ready', async () => {
    const slow = setUp({ loadMs: 5_000 });
    slow.analytics.start();
    let token: string | null | undefined;
    void slow.analytics.token(1_500).then((value) => (token = value));
    await advance(1_499);
    expect(token).toBeUndefined();
    await advance(1);
    expect(token).toBeNull();

    const quick = setUp({ loadMs: 1_000 });
    quick.analytics.start();
    const pending = quick.analytics.token(1_500);
    await advance(1_000);
    expect(await pending).toBe(TOKEN);
  });
});
