import { fetchShellSchedules } from '../api/maker';
import type { HostCall } from '../shell/fetch';
import { keepNotifyWish, readNotifyWish } from '../settings/notify';
import { PAGE_EVENTS, type PageSignals } from './page';
import { RoundLoop, type RoundOutcome } from './rounds';
import { onAccountChange, whenReady, whoKey, type LauncherSession } from './session';
import { giveUpAfter, systemTimers, type Timers } from './timers';

// Keeps the shell's reminders in step with the signed-in account: reports the launcher's state
// with reminders_status and hands over fresh schedules when the shell asks for them.

export const REMINDERS_INTERVAL_MS = 20_000;
// Any one shell call of this check; a shell that never answers must not stall it for longer.
export const REMINDERS_CALL_LIMIT_MS = 60_000;

export interface RemindersCheckDeps {
  call: HostCall;
  session: LauncherSession;
  page: PageSignals;
  storage: Storage | null;
  timers?: Timers;
}

// The permission word the shell gives without asking the user; a failure counts as "default".
export async function notifyPermission(
  call: HostCall,
  request: boolean,
  limitMs: number,
  timers: Timers,
): Promise<string> {
  try {
    const answer = await giveUpAfter(call('notify_permission', { request }), limitMs, timers);
    return typeof answer === 'string' ? answer : 'default';
  } catch {
    return 'default';
  }
}

interface StatusAnswer {
  supported?: unknown;
  wantsRefresh?: unknown;
}

export class RemindersCheck {
  private readonly deps: RemindersCheckDeps;
  private readonly timers: Timers;
  private readonly loop: RoundLoop;
  private readonly offs: Array<() => void> = [];
  // The next status call reports that the user was just asked about notifications.
  private answerOwed = false;
  // Schedules are handed over at the next signed-in round, whatever the shell says.
  private refreshOwed = false;

  constructor(deps: RemindersCheckDeps) {
    this.deps = deps;
    this.timers = deps.timers ?? systemTimers;
    this.loop = new RoundLoop(() => this.round(), REMINDERS_INTERVAL_MS, this.timers);
  }

  get isStopped(): boolean {
    return this.loop.isStopped;
  }

  async start(): Promise<void> {
    const { page, session } = this.deps;
    await whenReady(session);
    this.offs.push(
      onAccountChange(session, whoKey, () => this.loop.trigger()),
      page.on(PAGE_EVENTS.notifyChanged, () => this.loop.trigger()),
      page.on(PAGE_EVENTS.routeChanged, () => {
        this.refreshOwed = true;
        this.loop.trigger();
      }),
      page.on(PAGE_EVENTS.notifyAsk, () => void this.notifyAsked()),
    );
    this.loop.trigger();
  }

  stop(): void {
    this.loop.stop();
    for (const off of this.offs.splice(0)) off();
  }

  // An app asked to show notifications: the wish turns on, the user is asked when signed in, and
  // the shell hears at once that the question was answered.
  private async notifyAsked(): Promise<void> {
    const { call, session, storage, page } = this.deps;
    if (session.account().signedIn) {
      await notifyPermission(call, true, REMINDERS_CALL_LIMIT_MS, this.timers);
    }
    this.answerOwed = true;
    keepNotifyWish(storage, true);
    // Runs the next round, and tells the push registration and the settings.
    page.emit(PAGE_EVENTS.notifyChanged);
  }

  private give<T>(work: Promise<T>): Promise<T> {
    return giveUpAfter(work, REMINDERS_CALL_LIMIT_MS, this.timers);
  }

  private async round(): Promise<RoundOutcome> {
    const { call, session, storage, page } = this.deps;
    const account = session.account();
    const answered = this.answerOwed;
    const permission = await notifyPermission(call, false, REMINDERS_CALL_LIMIT_MS, this.timers);
    const status = (await this.give(
      call('reminders_status', {
        signedIn: account.signedIn,
        wanted: readNotifyWish(storage),
        permission,
        answered,
        user: account.user,
      }),
    )) as StatusAnswer | null;
    if (answered) this.answerOwed = false;
    if (status?.supported !== true) return 'stop';
    if (!account.signedIn || (status.wantsRefresh !== true && !this.refreshOwed)) return;

    // Owed until handed over: a failure below is retried at the next round.
    this.refreshOwed = true;
    const apps = await this.give(fetchShellSchedules(session.request));
    const count = await this.give(call('reminders_replace', { apps }));
    this.refreshOwed = false;
    if (typeof count === 'number' && count > 0) page.emit(PAGE_EVENTS.hasReminders);
  }
}
