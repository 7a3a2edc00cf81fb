import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appAccountReporter, systemAccountReporter } from './accountReporters';
import { SIGNED_OUT, advance, fakeSession, fakeShell, signedIn } from './testKit';

describe('the account reporters', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('app_account: nothing until a user was seen, then each change once', async () => {
    const shell = fakeShell();
    const { session } = fakeSession({ ...SIGNED_OUT, ready: false });
    const reporter = appAccountReporter(shell.call, session);
    void reporter.start();
    session.set(SIGNED_OUT);
    await advance(0);
    expect(shell.calls('app_account')).toEqual([]);

    session.set(signedIn('usr_1'));
    await advance(0);
    session.set({ ...signedIn('usr_1'), label: 'renamed' });
    await advance(0);
    session.set(SIGNED_OUT);
    await advance(0);
    expect(shell.calls('app_account').map((c) => c.args)).toEqual([{ user: 'usr_1' }, { user: null }]);
    reporter.stop();
  });

  it('app_account: a failed send is sent again at the next change', async () => {
    const shell = fakeShell({ app_account: () => Promise.reject('lock') });
    const { session } = fakeSession(signedIn('usr_1'));
    const reporter = appAccountReporter(shell.call, session);
    await reporter.start();
    shell.handlers.app_account = () => null;
    session.set({ ...signedIn('usr_1'), label: 'x' }); // not a change of user
    await advance(0);
    expect(shell.calls('app_account')).toHaveLength(1);
    session.set(signedIn('usr_2'));
    session.set(signedIn('usr_1'));
    await advance(0);
    // The change reads the value of its turn: the unsent usr_1 goes out again, once.
    expect(shell.calls('app_account').map((c) => c.args.user)).toEqual(['usr_1', 'usr_1']);
    reporter.stop();
  });

  it('app_account: calls never overlap, and each sends the value of its turn', async () => {
    let inFlight = 0;
    let most = 0;
    const shell = fakeShell({
      app_account: async () => {
        inFlight += 1;
        most = Math.max(most, inFlight);
        await new Promise((resolve) => setTimeout(resolve, 2_500));
        inFlight -= 1;
      },
    });
    const { session } = fakeSession(signedIn('usr_1'));
    const reporter = appAccountReporter(shell.call, session);
    void reporter.start();
    await advance(0);
    session.set(signedIn('usr_2'));
    session.set(signedIn('usr_3'));
    await advance(10_000);
    expect(most).toBe(1);
    expect(shell.calls('app_account').map((c) => c.args.user)).toEqual(['usr_1', 'usr_3']);
    reporter.stop();
  });

  it('system_account: the name at start, even nobody, and each change of it', async () => {
    const shell = fakeShell();
    const { session } = fakeSession(SIGNED_OUT);
    const reporter = systemAccountReporter(shell.call, session);
    await reporter.start();
    session.set(signedIn('usr_1', 'ada@example.test'));
    await advance(0);
    session.set(signedIn('usr_1', 'ada@example.test'));
    await advance(0);
    expect(shell.calls('system_account').map((c) => c.args)).toEqual([
      { name: null },
      { name: 'ada@example.test' },
    ]);
    reporter.stop();
  });
});
