import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppSignInBroker, SHELL_AUTHORIZE_URL } from './appSignInBroker';
import { PAGE_EVENTS } from './page';
import {
  SIGNED_OUT,
  advance,
  fakePage,
  fakeSession,
  fakeShell,
  json,
  signedIn,
  type SiteRequest,
} from './testKit';

const authorizeUrl = (query: Record<string, string>) =>
  `https://corvella.app/api/auth/oauth2/authorize?${new URLSearchParams(query)}`;

const REQUEST = {
  response_type: 'code',
  client_id: 'notes',
  redirect_uri: 'https://notes.corvella.page/auth/callback',
  scope: 'openid',
  state: 'st-1',
  code_challenge: 'ch',
  code_challenge_method: 'S256',
  prompt: 'none',
};

function setUp(
  queue: Array<{ slug: string; url: string }>,
  options: { account?: ReturnType<typeof signedIn>; site?: (r: SiteRequest) => Response } = {},
) {
  const shell = fakeShell({ take_app_sign_in: () => queue.shift() ?? null });
  const { session, requests } = fakeSession(
    options.account ?? signedIn(),
    options.site ?? (() => json({ code: 'c~1', state: 'st-1' })),
  );
  const { page } = fakePage();
  const broker = new AppSignInBroker({ call: shell.call, session, page });
  const finished = () => shell.calls('finish_app_sign_in').map((c) => c.args);
  return { shell, session, requests, page, broker, queue, finished };
}

describe('the app sign-in broker', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("gets a code for the app's own request and hands back its callback", async () => {
    const t = setUp([{ slug: 'notes', url: authorizeUrl({ ...REQUEST, resource: '' }) }]);
    await t.broker.start();
    await advance(0);
    expect(t.requests).toHaveLength(1);
    expect(t.requests[0]!.method).toBe('POST');
    expect(t.requests[0]!.url).toBe(SHELL_AUTHORIZE_URL);
    // The nine members, empty ones left out; prompt is not one of them.
    const { prompt: _prompt, ...sent } = REQUEST;
    expect(JSON.parse(t.requests[0]!.body!)).toEqual(sent);
    expect(t.finished()).toEqual([
      {
        slug: 'notes',
        callback: 'https://notes.corvella.page/auth/callback?code=c%7E1&state=st-1',
      },
    ]);
    t.broker.stop();
  });

  it.each<[string, Parameters<typeof setUp>[1], string]>([
    ['a client_id that is not the slug', {}, 'other-app'],
    ['a signed-out launcher', { account: SIGNED_OUT }, 'notes'],
    ['a refusal by the site', { site: () => json({ error: 'invalid_request' }, 400) }, 'notes'],
    ['an answer without a code', { site: () => json({ state: 'st-1' }) }, 'notes'],
    ['an unreachable site', { site: () => Promise.reject(new TypeError('down')) as never }, 'notes'],
  ])('refuses with null for %s', async (_name, options, slug) => {
    const t = setUp([{ slug, url: authorizeUrl(REQUEST) }], options);
    await t.broker.start();
    await advance(0);
    expect(t.finished()).toEqual([{ slug, callback: null }]);
    if (slug !== 'notes' || options?.account) expect(t.requests).toEqual([]);
    t.broker.stop();
  });

  it('takes requests until none is left, every 600 ms after a pass and at once on the event', async () => {
    const t = setUp([
      { slug: 'notes', url: authorizeUrl(REQUEST) },
      { slug: 'notes', url: authorizeUrl({ ...REQUEST, state: 'st-2' }) },
    ]);
    await t.broker.start();
    await advance(0);
    expect(t.finished()).toHaveLength(2);
    expect(t.shell.calls('take_app_sign_in')).toHaveLength(3);
    await advance(599);
    expect(t.shell.calls('take_app_sign_in')).toHaveLength(3);
    await advance(1);
    expect(t.shell.calls('take_app_sign_in')).toHaveLength(4);
    t.page.emit(PAGE_EVENTS.appSignIn);
    await advance(0);
    expect(t.shell.calls('take_app_sign_in')).toHaveLength(5);
    t.broker.stop();
  });

  it('an event during a pass makes one more pass, never two at once', async () => {
    const t = setUp([]);
    let release = (_value: unknown) => {};
    t.shell.handlers.take_app_sign_in = () => new Promise((resolve) => (release = resolve));
    await t.broker.start();
    await advance(0);
    t.page.emit(PAGE_EVENTS.appSignIn);
    t.page.emit(PAGE_EVENTS.appSignIn);
    await advance(0);
    expect(t.shell.calls('take_app_sign_in')).toHaveLength(1);
    release(null);
    await advance(0);
    expect(t.shell.calls('take_app_sign_in')).toHaveLength(2);
    t.broker.stop();
  });

  it('a failing finish ends the pass quietly; the next pass goes on', async () => {
    const t = setUp([
      { slug: 'notes', url: authorizeUrl(REQUEST) },
      { slug: 'notes', url: authorizeUrl(REQUEST) },
    ]);
    t.shell.handlers.finish_app_sign_in = () => Promise.reject('not a page the launcher opens outside itself');
    await t.broker.start();
    await advance(0);
    expect(t.finished()).toHaveLength(1);
    await advance(600);
    expect(t.finished()).toHaveLength(2);
    t.broker.stop();
  });
});
