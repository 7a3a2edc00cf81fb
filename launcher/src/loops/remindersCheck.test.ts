import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NOTIFY_KEY as NOTIFY_WISH_KEY } from '../settings/notify';
import { PAGE_EVENTS } from './page';
import { RemindersCheck } from './remindersCheck';
import {
  SIGNED_OUT,
  advance,
  fakePage,
  fakeSession,
  fakeShell,
  json,
  memoryStorage,
  never,
  signedIn,
  type SiteRequest,
} from './testKit';

const SCHEDULES = { apps: [{ app: 'water', schedules: [{ id: 'w' }] }] };

function setUp(options: {
  status?: () => unknown;
  account?: ReturnType<typeof signedIn>;
  site?: (request: SiteRequest) => Response | Promise<Response>;
  storage?: Record<string, string>;
} = {}) {
  const shell = fakeShell({
    notify_permission: () => 'granted',
    reminders_status: options.status ?? (() => ({ supported: true, wantsRefresh: false })),
    reminders_replace: ({ apps }) => (apps as unknown[]).length,
  });
  const { session, requests } = fakeSession(
    options.account ?? signedIn(),
    options.site ?? (() => json(SCHEDULES)),
  );
  const { page, emitted } = fakePage();
  const storage = memoryStorage(options.storage);
  const check = new RemindersCheck({ call: shell.call, session, page, storage });
  return { shell, session, requests, page, emitted, check };
}

describe('the reminders check', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('reports at once, then 20 s after each report ended', async () => {
    const t = setUp();
    await t.check.start();
    await advance(0);
    expect(t.shell.calls('reminders_status')).toHaveLength(1);
    expect(t.shell.calls('reminders_status')[0]!.args).toEqual({
      signedIn: true,
      wanted: true,
      permission: 'granted',
      answered: false,
      user: 'usr_1',
    });
    await advance(19_999);
    expect(t.shell.calls('reminders_status')).toHaveLength(1);
    await advance(1);
    expect(t.shell.calls('reminders_status')).toHaveLength(2);
    t.check.stop();
  });

  it('waits until the sign-in state is known', async () => {
    const t = setUp({ account: { ...SIGNED_OUT, ready: false } });
    void t.check.start();
    await advance(30_000);
    expect(t.shell.calls('reminders_status')).toHaveLength(0);
    t.session.set(SIGNED_OUT);
    await advance(0);
    expect(t.shell.calls('reminders_status')).toHaveLength(1);
    expect(t.shell.calls('reminders_status')[0]!.args).toMatchObject({ signedIn: false, user: null });
    t.check.stop();
  });

  it('sends the wish, and "default" when the permission cannot be read', async () => {
    const t = setUp({ storage: { [NOTIFY_WISH_KEY]: 'off' } });
    t.shell.handlers.notify_permission = () => Promise.reject(new Error('lock'));
    await t.check.start();
    await advance(0);
    expect(t.shell.calls('reminders_status')[0]!.args).toMatchObject({
      wanted: false,
      permission: 'default',
    });
    expect(t.shell.calls('notify_permission')[0]!.args).toEqual({ request: false });
    t.check.stop();
  });

  it('stops for good on an answer without supported true', async () => {
    const t = setUp({ status: () => ({ supported: false }) });
    await t.check.start();
    await advance(0);
    t.page.emit(PAGE_EVENTS.notifyChanged);
    await advance(120_000);
    expect(t.shell.calls('reminders_status')).toHaveLength(1);
    expect(t.check.isStopped).toBe(true);
  });

  it('hands over the schedules when the shell wants them, and announces stored reminders', async () => {
    const t = setUp({ status: () => ({ supported: true, wantsRefresh: true }) });
    await t.check.start();
    await advance(0);
    expect(t.requests).toEqual([
      { method: 'GET', url: 'https://api.corvella.app/v1/me/shell-schedules' },
    ]);
    expect(t.shell.calls('reminders_replace')[0]!.args).toEqual({ apps: SCHEDULES.apps });
    expect(t.emitted).toContain(PAGE_EVENTS.hasReminders);
    t.check.stop();
  });

  it.each([
    ['a failed fetch', () => json({ error: 'down' }, 503)],
    ['an unreadable answer', () => json({ apps: 'none' })],
  ])('retries the hand-over after %s, and never empties the reminders', async (_name, first) => {
    let answers = 0;
    let wants = true;
    const t = setUp({
      status: () => {
        const answer = { supported: true, wantsRefresh: wants };
        wants = false;
        return answer;
      },
      site: () => (answers++ === 0 ? first() : json(SCHEDULES)),
    });
    await t.check.start();
    await advance(0);
    expect(t.shell.calls('reminders_replace')).toHaveLength(0);
    await advance(20_000);
    expect(t.shell.calls('reminders_replace')).toHaveLength(1);
    expect(t.shell.calls('reminders_replace')[0]!.args).toEqual({ apps: SCHEDULES.apps });
    t.check.stop();
  });

  it('forces a hand-over on route-changed, and never fetches while signed out', async () => {
    const t = setUp();
    await t.check.start();
    await advance(0);
    expect(t.requests).toHaveLength(0);
    t.page.emit(PAGE_EVENTS.routeChanged);
    await advance(0);
    expect(t.requests).toHaveLength(1);

    t.session.set(SIGNED_OUT);
    t.page.emit(PAGE_EVENTS.routeChanged);
    await advance(60_000);
    expect(t.requests).toHaveLength(1);
    expect(t.shell.calls('reminders_status').at(-1)!.args).toMatchObject({ signedIn: false });
    t.check.stop();
  });

  it('gives up on a shell that never answers after 60 s, then carries on', async () => {
    const t = setUp();
    t.shell.handlers.reminders_status = never;
    await t.check.start();
    await advance(0);
    expect(t.shell.calls('reminders_status')).toHaveLength(1);
    await advance(79_999);
    expect(t.shell.calls('reminders_status')).toHaveLength(1);
    await advance(1);
    expect(t.shell.calls('reminders_status')).toHaveLength(2);
    t.check.stop();
  });

  it('runs one more round for any number of calls during a round', async () => {
    const t = setUp();
    let release = () => {};
    t.shell.handlers.reminders_status = () =>
      new Promise((resolve) => {
        release = () => resolve({ supported: true, wantsRefresh: false });
      });
    await t.check.start();
    await advance(0);
    t.session.set(signedIn('usr_2'));
    t.page.emit(PAGE_EVENTS.notifyChanged);
    t.page.emit(PAGE_EVENTS.notifyChanged);
    await advance(1_000);
    expect(t.shell.calls('reminders_status')).toHaveLength(1);
    release();
    await advance(0);
    expect(t.shell.calls('reminders_status')).toHaveLength(2);
    expect(t.shell.calls('reminders_status')[1]!.args).toMatchObject({ user: 'usr_2' });
    release();
    await advance(0);
    expect(t.shell.calls('reminders_status')).toHaveLength(2);
    t.check.stop();
  });

  it('after an app asks for notifications: wish on, the user asked, answered true once', async () => {
    const t = setUp({ storage: { [NOTIFY_WISH_KEY]: 'off' } });
    await t.check.start();
    await advance(0);
    t.page.emit(PAGE_EVENTS.notifyAsk);
    await advance(0);
    expect(t.shell.calls('notify_permission').map((c) => c.args.request)).toContain(true);
    const reports = t.shell.calls('reminders_status').map((c) => c.args);
    expect(reports.at(-1)).toMatchObject({ answered: true, wanted: true });
    expect(reports.filter((args) => args.answered)).toHaveLength(1);
    await advance(20_000);
    expect(t.shell.calls('reminders_status').at(-1)!.args).toMatchObject({ answered: false });
    t.check.stop();
  });
});
