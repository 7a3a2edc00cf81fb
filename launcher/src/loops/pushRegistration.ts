import { forgetPushDevice, registerPushDevice, type PushDevice } from '../api/maker';
import type { HostCall } from '../shell/fetch';
import { readNotifyWish } from '../settings/notify';
import { PAGE_EVENTS, type PageSignals } from './page';
import { REMINDERS_CALL_LIMIT_MS, notifyPermission } from './remindersCheck';
import { RoundLoop } from './rounds';
import { onAccountChange, whenReady, whoKey, type LauncherSession } from './session';
import { giveUpAfter, systemTimers, type Timers } from './timers';

// Keeps this device's push registration with the API in step with the shell. Shells on other
// platforms hand out a push token; this one never does, so on it each round ends unregistered.

export const PUSH_INTERVAL_MS = 60_000;
export const PUSH_CALL_LIMIT_MS = REMINDERS_CALL_LIMIT_MS;

export interface PushRegistrationDeps {
  call: HostCall;
  session: LauncherSession;
  page: PageSignals;
  storage: Storage | null;
  timers?: Timers;
}

function readToken(value: unknown): PushDevice | null {
  if (typeof value !== 'object' || value === null) return null;
  const { token, platform, environment } = value as Record<string, unknown>;
  if (typeof token !== 'string' || token === '' || typeof platform !== 'string') return null;
  return typeof environment === 'string' ? { token, platform, environment } : { token, platform };
}

export class PushRegistration {
  private readonly deps: PushRegistrationDeps;
  private readonly timers: Timers;
  private readonly loop: RoundLoop;
  private readonly offs: Array<() => void> = [];
  // The user whose device this launcher registered, or told the API to forget, in this run.
  private registeredFor: string | null = null;
  private forgottenFor: string | null = null;

  constructor(deps: PushRegistrationDeps) {
    this.deps = deps;
    this.timers = deps.timers ?? systemTimers;
    this.loop = new RoundLoop(() => this.round(), PUSH_INTERVAL_MS, this.timers);
  }

  async start(): Promise<void> {
    const { page, session } = this.deps;
    // Reporting "signed out" while the stored sign-in is still being read would be wrong.
    await whenReady(session);
    const rerun = () => this.loop.trigger();
    this.offs.push(
      onAccountChange(session, whoKey, rerun),
      page.onVisible(rerun),
      page.on(PAGE_EVENTS.notifyAllowed, rerun),
      page.on(PAGE_EVENTS.pushToken, rerun),
      page.on(PAGE_EVENTS.notifyChanged, rerun),
    );
    this.loop.trigger();
  }

  stop(): void {
    this.loop.stop();
    for (const off of this.offs.splice(0)) off();
  }

  private give<T>(work: Promise<T>): Promise<T> {
    return giveUpAfter(work, PUSH_CALL_LIMIT_MS, this.timers);
  }

  private async round(): Promise<void> {
    const { call, session, storage } = this.deps;
    const { signedIn, user } = session.account();
    const wanted = readNotifyWish(storage);
    await this.give(call('push_signed_in', { signedIn, user }));
    if (!signedIn) {
      this.registeredFor = this.forgottenFor = null;
      await this.give(call('push_registered', { registered: false, wanted, refused: false }));
      return;
    }
    const permission = await notifyPermission(call, false, PUSH_CALL_LIMIT_MS, this.timers);
    const permitted = permission === 'granted';
    const token = wanted && permitted ? readToken(await this.give(call('push_token'))) : null;

    let registered = false;
    if (token) {
      await this.give(registerPushDevice(session.request, token));
      this.registeredFor = user;
      this.forgottenFor = null;
      registered = true;
    } else if (!(this.registeredFor !== user && permitted) && this.forgottenFor !== user) {
      // No token: the API forgets this device, unless none was registered and notifications are
      // permitted (a token may still come). Once per user and run is enough.
      await this.give(forgetPushDevice(session.request));
      this.registeredFor = null;
      this.forgottenFor = user;
    }
    await this.give(
      call('push_registered', { registered, wanted, refused: permission === 'denied' }),
    );
  }
}
