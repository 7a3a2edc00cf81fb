import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NOTIFY_KEY as NOTIFY_WISH_KEY } from '../settings/notify';
import { PAGE_EVENTS } from './page';
import { PushRegistration } from './pushRegistration';
import {
  SIGNED_OUT,
  advance,
  fakePage,
  fakeSession,
  fakeShell,
  memoryStorage,
  never,
  signedIn,
} from './testKit';

function setUp(permission: string, account = signedIn(), storage: Record<string, string> = {}) {
  const shell = fakeShell({ notify_permission: () => permission });
  const { session, requests } = fakeSession(account, () => new Response(null, { status: 204 }));
  const { page } = fakePage();
  const push = new PushRegistration({ call: shell.call, session, page, storage: memoryStorage(storage) });
  return { shell, session, requests, page, push };
}

describe('the push registration', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('runs at once and every 60 s, reporting the state and ending unregistered', async () => {
    const t = setUp('granted');
    void t.push.start();
    await advance(0);
    expect(t.shell.commands()).toEqual([
      'push_signed_in',
      'notify_permission',
      'push_token',
      'push_registered',
    ]);
    expect(t.shell.calls('push_signed_in')[0]!.args).toEqual({ signedIn: true, user: 'usr_1' });
    expect(t.shell.calls('push_registered')[0]!.args).toEqual({
      registered: false,
      wanted: true,
      refused: false,
    });
    // Nothing was registered and notifications are allowed: the API is left alone.
    expect(t.requests).toEqual([]);
    await advance(60_000);
    expect(t.shell.calls('push_signed_in')).toHaveLength(2);
    t.push.stop();
  });

  it('asks the API to forget the device once when notifications are refused', async () => {
    const t = setUp('denied');
    void t.push.start();
    await advance(0);
    expect(t.shell.calls('push_token')).toHaveLength(0);
    expect(t.requests).toEqual([{ method: 'DELETE', url: 'https://api.corvella.app/v1/me/push' }]);
    expect(t.shell.calls('push_registered')[0]!.args).toMatchObject({ refused: true });
    await advance(120_000);
    expect(t.requests).toHaveLength(1);
    t.push.stop();
  });

  it('asks for no token when the user does not want notifications', async () => {
    const t = setUp('granted', signedIn(), { [NOTIFY_WISH_KEY]: 'off' });
    void t.push.start();
    await advance(0);
    expect(t.shell.calls('push_token')).toHaveLength(0);
    expect(t.shell.calls('push_registered')[0]!.args).toMatchObject({ wanted: false });
    t.push.stop();
  });

  it('reports nothing while the stored sign-in is being read', async () => {
    const t = setUp('granted', { ...SIGNED_OUT, ready: false });
    void t.push.start();
    await advance(120_000);
    expect(t.shell.log).toEqual([]);
    t.session.set(signedIn());
    await advance(0);
    expect(t.shell.calls('push_signed_in').map((c) => c.args)).toEqual([
      { signedIn: true, user: 'usr_1' },
    ]);
    t.push.stop();
  });

  it('signed out: reports it and asks nothing else', async () => {
    const t = setUp('granted', SIGNED_OUT);
    void t.push.start();
    await advance(0);
    expect(t.shell.commands()).toEqual(['push_signed_in', 'push_registered']);
    expect(t.shell.calls('push_signed_in')[0]!.args).toEqual({ signedIn: false, user: null });
    t.push.stop();
  });

  it('reruns on account changes, visibility and the push events, never overlapping', async () => {
    const t = setUp('granted');
    void t.push.start();
    await advance(0);
    t.session.set(signedIn('usr_2'));
    t.page.visible();
    t.page.emit(PAGE_EVENTS.notifyAllowed);
    t.page.emit(PAGE_EVENTS.pushToken);
    await advance(0);
    expect(t.shell.calls('push_signed_in').length).toBeLessThanOrEqual(3);
    expect(t.shell.calls('push_signed_in').at(-1)!.args).toMatchObject({ user: 'usr_2' });
    t.push.stop();
  });

  it('gives up on a shell that never answers after 60 s', async () => {
    const t = setUp('granted');
    t.shell.handlers.push_signed_in = never;
    void t.push.start();
    await advance(59_999);
    expect(t.shell.calls('push_signed_in')).toHaveLength(1);
    await advance(1 + 60_000);
    expect(t.shell.calls('push_signed_in')).toHaveLength(2);
    t.push.stop();
  });
});
