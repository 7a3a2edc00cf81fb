import type { HostCall } from '../shell/fetch';
import { SerialQueue } from './rounds';
import { onAccountChange, whenReady, type AccountState, type LauncherSession } from './session';

// Tell the shell who is signed in: app_account (the account id, which separates the apps' stored
// data per account) and system_account (the name shown for the account). Each sends only a value
// that differs from the last one the shell took; a failed send is repeated at the next change.

const UNSENT = Symbol('unsent');

export class AccountReporter {
  private readonly send: (value: string | null) => Promise<unknown>;
  private readonly read: (state: AccountState) => string | null;
  // Whether to hold back a null until a value was seen (so a slow start never reports "nobody").
  private readonly waitForValue: boolean;
  private readonly session: LauncherSession;
  private readonly queue = new SerialQueue();
  private sent: string | null | typeof UNSENT = UNSENT;
  private seenValue = false;
  private off: (() => void) | null = null;

  constructor(options: {
    session: LauncherSession;
    read: (state: AccountState) => string | null;
    send: (value: string | null) => Promise<unknown>;
    waitForValue: boolean;
  }) {
    this.session = options.session;
    this.read = options.read;
    this.send = options.send;
    this.waitForValue = options.waitForValue;
  }

  async start(): Promise<void> {
    this.off = onAccountChange(this.session, (state) => (state.ready ? this.read(state) : UNSENT), () =>
      void this.report(),
    );
    await whenReady(this.session);
    await this.report();
  }

  stop(): void {
    this.off?.();
  }

  // Calls never overlap; each one reads the value when its turn comes.
  report(): Promise<void> {
    return this.queue.run(async () => {
      const state = this.session.account();
      if (!state.ready) return;
      const value = this.read(state);
      if (value !== null) this.seenValue = true;
      if (this.waitForValue && !this.seenValue) return;
      if (value === this.sent) return;
      try {
        await this.send(value);
        this.sent = value;
      } catch {
        // Sent again at the next change.
      }
    });
  }
}

export function appAccountReporter(call: HostCall, session: LauncherSession): AccountReporter {
  return new AccountReporter({
    session,
    read: (state) => (state.signedIn ? state.user : null),
    send: (user) => call('app_account', { user }),
    waitForValue: true,
  });
}

export function systemAccountReporter(call: HostCall, session: LauncherSession): AccountReporter {
  return new AccountReporter({
    session,
    read: (state) => (state.signedIn ? state.label : null),
    send: (name) => call('system_account', { name }),
    waitForValue: false,
  });
}
