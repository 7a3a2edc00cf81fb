import { SITE_ORIGIN } from '../auth/config';
import type { HostCall } from '../shell/fetch';
import type { PageSignals } from './page';
import { SerialQueue } from './rounds';
import { onAccountChange, whoKey, type LauncherSession } from './session';
import { systemTimers, waitAtMost, type Timers } from './timers';

// Keeps the maker's tools signed in as the launcher's user: the shell turns the launcher's sign-in
// into the tools' session cookie (tool_sign_in) and removes it (tool_sign_out). The launcher keeps
// its own note of the session; the cookie itself it never sees.

export const TOOL_SESSION_KEY = 'corvella:shell:tool-session:v1';
export const TOOL_SESSION_URL = `${SITE_ORIGIN}/api/shell/tool-session`;
// A session this close to its end is renewed.
export const RENEW_BEFORE_MS = 86_400_000;
export const BACK_OFF_MS = 60_000;
export const BACK_OFF_REFUSED_MS = 600_000;
export const BEFORE_TOOL_LIMIT_MS = 2_500;
export const SIGN_OUT_LIMIT_MS = 10_000;

export interface ToolSessionNote {
  user: string;
  sessionId: string;
  expiresAt: number;
}

export interface ToolSessionKeeperDeps {
  call: HostCall;
  session: LauncherSession;
  page: PageSignals;
  storage: Storage | null;
  timers?: Timers;
}

function readNote(storage: Storage | null): ToolSessionNote | null {
  try {
    const value = JSON.parse(storage?.getItem(TOOL_SESSION_KEY) ?? 'null') as Partial<ToolSessionNote>;
    const { user, sessionId, expiresAt } = value ?? {};
    if (typeof user !== 'string' || typeof sessionId !== 'string') return null;
    if (typeof expiresAt !== 'number') return null;
    return { user, sessionId, expiresAt };
  } catch {
    return null;
  }
}

function writeNote(storage: Storage | null, note: ToolSessionNote | null): void {
  try {
    if (note) storage?.setItem(TOOL_SESSION_KEY, JSON.stringify(note));
    else storage?.removeItem(TOOL_SESSION_KEY);
  } catch {
    // A note that cannot be kept only costs a renewal at the next start.
  }
}

export class ToolSessionKeeper {
  private readonly deps: ToolSessionKeeperDeps;
  private readonly timers: Timers;
  private readonly queue = new SerialQueue();
  private readonly offs: Array<() => void> = [];
  private backOffUntil = 0;
  private checkedSignedOut = false;
  // A pass is queued and has not begun: more requests for one share it.
  private queued: Promise<void> | null = null;

  constructor(deps: ToolSessionKeeperDeps) {
    this.deps = deps;
    this.timers = deps.timers ?? systemTimers;
  }

  start(): void {
    const { page, session } = this.deps;
    this.offs.push(
      onAccountChange(session, whoKey, () => void this.refresh()),
      page.onVisible(() => void this.refresh()),
    );
    void this.refresh();
  }

  stop(): void {
    for (const off of this.offs.splice(0)) off();
  }

  // Brings the tools' session up to date; never fails.
  refresh(): Promise<void> {
    this.queued ??= this.queue.run(async () => {
      this.queued = null;
      try {
        await this.pass();
      } catch {
        // Retried at the next occasion.
      }
    });
    return this.queued;
  }

  // Before a tool window opens: up to date, or as far as it got within the limit.
  async beforeTool(): Promise<void> {
    await waitAtMost(this.refresh(), BEFORE_TOOL_LIMIT_MS, this.timers);
  }

  // Ends the tools' session at the site while the launcher can still prove who it is. Called
  // before the launcher itself signs out.
  async endBeforeSignOut(): Promise<void> {
    const ending = this.queue.run(async () => {
      const note = readNote(this.deps.storage);
      const credentials = note
        ? await this.deps.session.credentials('DELETE', TOOL_SESSION_URL).catch(() => null)
        : null;
      const args =
        note && credentials
          ? { url: TOOL_SESSION_URL, ...credentials, sessionId: note.sessionId }
          : {};
      await this.deps.call('tool_sign_out', args);
      writeNote(this.deps.storage, null);
    });
    await waitAtMost(ending, SIGN_OUT_LIMIT_MS, this.timers);
  }

  private async present(): Promise<boolean> {
    const answer = (await this.deps.call('tool_session_state')) as { present?: unknown } | null;
    return answer?.present === true;
  }

  private async pass(): Promise<void> {
    const { call, session, storage } = this.deps;
    const account = session.account();
    if (!account.ready) return;
    let note = readNote(storage);

    if (!account.signedIn) {
      const firstLook = !this.checkedSignedOut;
      this.checkedSignedOut = true;
      if (note || (firstLook && (await this.present()))) {
        await call('tool_sign_out', {});
        writeNote(storage, null);
      }
      return;
    }
    const user = account.user;
    if (user === null) return; // who it is comes with the account service's answer

    let present = await this.present();
    if (present && note && note.user !== user) {
      await call('tool_sign_out', {});
      writeNote(storage, null);
      note = null;
      present = false;
    }
    const now = this.timers.now();
    const mine = note?.user === user ? note : null;
    if (present && mine && mine.expiresAt - now > RENEW_BEFORE_MS) return;
    if (now < this.backOffUntil) return;

    const credentials = await session.credentials('POST', TOOL_SESSION_URL);
    if (!credentials) return;
    let answer: { status?: unknown; sessionId?: unknown; expiresAt?: unknown } | null;
    try {
      answer = (await call('tool_sign_in', {
        url: TOOL_SESSION_URL,
        ...credentials,
        ...(mine ? { replaces: mine.sessionId } : {}),
      })) as typeof answer;
    } catch (error) {
      this.backOffUntil = this.timers.now() + BACK_OFF_MS;
      throw error;
    }
    const { status, sessionId, expiresAt } = answer ?? {};
    if (status === 200 && typeof sessionId === 'string' && typeof expiresAt === 'number') {
      writeNote(storage, { user, sessionId, expiresAt });
      return;
    }
    const refused = status === 403 || status === 404;
    this.backOffUntil = this.timers.now() + (refused ? BACK_OFF_REFUSED_MS : BACK_OFF_MS);
  }
}
