import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BEFORE_TOOL_LIMIT_MS,
  SIGN_OUT_LIMIT_MS,
  TOOL_SESSION_KEY,
  TOOL_SESSION_URL,
  ToolSessionKeeper,
  type ToolSessionNote,
} from './toolSessionKeeper';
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

const DAY = 86_400_000;

function setUp(options: { present?: boolean; note?: ToolSessionNote; account?: ReturnType<typeof signedIn> }) {
  let present = options.present ?? false;
  const shell = fakeShell({
    tool_session_state: () => ({ present }),
    tool_sign_in: () => {
      present = true;
      return { status: 200, sessionId: 'ses_new', expiresAt: Date.now() + 30 * DAY };
    },
    tool_sign_out: () => {
      present = false;
      return null;
    },
  });
  const { session } = fakeSession(options.account ?? signedIn());
  const { page } = fakePage();
  const storage = memoryStorage(
    options.note ? { [TOOL_SESSION_KEY]: JSON.stringify(options.note) } : {},
  );
  const keeper = new ToolSessionKeeper({ call: shell.call, session, page, storage });
  const note = () => JSON.parse(storage.getItem(TOOL_SESSION_KEY) ?? 'null') as ToolSessionNote | null;
  return { shell, session, page, storage, keeper, note };
}

describe("the tools' session keeper", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('signs the tools in with the DPoP credentials and keeps a note', async () => {
    const t = setUp({});
    t.keeper.start();
    await advance(0);
    expect(t.shell.calls('tool_sign_in')[0]!.args).toEqual({
      url: TOOL_SESSION_URL,
      authorization: 'DPoP at-1',
      dpop: 'proof-POST',
    });
    expect(t.note()).toMatchObject({ user: 'usr_1', sessionId: 'ses_new' });
    t.keeper.stop();
  });

  it.each<[string, number, boolean]>([
    ['a session that lasts more than a day is left alone', DAY + 1, false],
    ['a session that ends within a day is renewed, replacing the old one', DAY, true],
  ])('%s', async (_name, left, renews) => {
    const t = setUp({
      present: true,
      note: { user: 'usr_1', sessionId: 'ses_old', expiresAt: Date.now() + left },
    });
    t.keeper.start();
    await advance(0);
    expect(t.shell.calls('tool_sign_in').map((c) => c.args.replaces)).toEqual(
      renews ? ['ses_old'] : [],
    );
    t.keeper.stop();
  });

  it("signs another user's session out first and does not replace it", async () => {
    const t = setUp({
      present: true,
      note: { user: 'usr_0', sessionId: 'ses_other', expiresAt: Date.now() + 30 * DAY },
    });
    t.keeper.start();
    await advance(0);
    expect(t.shell.commands()).toEqual([
      'tool_session_state',
      'tool_sign_out',
      'tool_sign_in',
    ]);
    expect(t.shell.calls('tool_sign_out')[0]!.args).toEqual({});
    expect(t.shell.calls('tool_sign_in')[0]!.args.replaces).toBeUndefined();
    t.keeper.stop();
  });

  it('signed out: removes a noted session, or one the shell holds the first time', async () => {
    const noted = setUp({
      account: SIGNED_OUT,
      note: { user: 'usr_1', sessionId: 's', expiresAt: Date.now() + DAY * 2 },
    });
    noted.keeper.start();
    await advance(0);
    expect(noted.shell.calls('tool_sign_out')).toHaveLength(1);
    expect(noted.note()).toBeNull();

    const held = setUp({ account: SIGNED_OUT, present: true });
    held.keeper.start();
    await advance(0);
    held.page.visible();
    await advance(0);
    expect(held.shell.calls('tool_session_state')).toHaveLength(1);
    expect(held.shell.calls('tool_sign_out')).toHaveLength(1);
  });

  it.each<[string, () => unknown, number]>([
    ['403', () => ({ status: 403 }), 600_000],
    ['404', () => ({ status: 404 }), 600_000],
    ['502', () => ({ status: 502 }), 60_000],
    ['a 200 without a session id', () => ({ status: 200, expiresAt: 1 }), 60_000],
    ['a rejected call', () => Promise.reject('the site could not be reached'), 60_000],
  ])('backs off after %s', async (_name, answer, backOff) => {
    const t = setUp({});
    t.shell.handlers.tool_sign_in = answer;
    t.keeper.start();
    await advance(0);
    await advance(backOff - 1);
    t.page.visible();
    await advance(0);
    expect(t.shell.calls('tool_sign_in')).toHaveLength(1);
    await advance(1);
    t.page.visible();
    await advance(0);
    expect(t.shell.calls('tool_sign_in')).toHaveLength(2);
    t.keeper.stop();
  });

  it('lets a tool open after 2.5 s at most', async () => {
    const t = setUp({});
    t.shell.handlers.tool_session_state = never;
    let opened = false;
    void t.keeper.beforeTool().then(() => (opened = true));
    await advance(BEFORE_TOOL_LIMIT_MS - 1);
    expect(opened).toBe(false);
    await advance(1);
    expect(opened).toBe(true);
  });

  it('ends the session at the site before sign-out, waiting 10 s at most', async () => {
    const t = setUp({
      present: true,
      note: { user: 'usr_1', sessionId: 'ses_1', expiresAt: Date.now() + 30 * DAY },
    });
    await t.keeper.endBeforeSignOut();
    expect(t.shell.calls('tool_sign_out')[0]!.args).toEqual({
      url: TOOL_SESSION_URL,
      authorization: 'DPoP at-1',
      dpop: 'proof-DELETE',
      sessionId: 'ses_1',
    });
    expect(t.note()).toBeNull();

    t.shell.handlers.tool_sign_out = never;
    let done = false;
    void t.keeper.endBeforeSignOut().then(() => (done = true));
    await advance(SIGN_OUT_LIMIT_MS - 1);
    expect(done).toBe(false);
    await advance(1);
    expect(done).toBe(true);
  });
});
