// Waiting for the browser's answer to a sign-in. The shell parks the callback link in its auth
// inbox; the launcher collects it with `take_auth_callback`. Two clocks run: the poll, which goes
// on for the whole life of an authorization code so that a late answer still signs the user in,
// and the much shorter visible wait, after which the sign-in screen comes back.

export const POLL_INTERVAL_MS = 600;
export const POLL_LIMIT_MS = 10 * 60_000;
export const VISIBLE_WAIT_MS = 120_000;
// Coming back to the launcher from the browser without an answer usually means the user gave up
// there; a short grace still lets a redirect that is on its way land.
export const AFTER_RETURN_MS = 6_000;

// Why the visible wait ended: a callback arrived, its time ran out, the user came back to the
// launcher, or the user cancelled it.
export type VisibleWaitEnd = 'callback' | 'timed-out' | 'returned' | 'cancelled';

export interface CallbackWaitHooks {
  take(): Promise<string | null>;
  // Whether a callback text answers the sign-in being waited for. Anything else (a late answer to
  // an earlier attempt, a link any program can launch) is ignored and the poll goes on. Absent:
  // every text answers it.
  answersSignIn?(text: string): Promise<boolean>;
  // Gets the first callback text the poll finds; the poll has stopped by then.
  deliver(text: string): void;
  now(): number;
}

interface VisibleWait {
  startedAt: number;
  left: boolean;
  onEnd: (why: VisibleWaitEnd) => void;
  limitTimer: ReturnType<typeof setTimeout>;
  returnTimer?: ReturnType<typeof setTimeout>;
}

export class CallbackWait {
  private readonly hooks: CallbackWaitHooks;
  private polling = false;
  private deadline = 0;
  private pollTimer: ReturnType<typeof setTimeout> | undefined;
  private visible: VisibleWait | null = null;
  // Whether the launcher window is without focus or hidden right now. The browser often takes the
  // focus while the launcher is still asking the shell to open it, before the wait begins.
  private away = false;
  private disposed = false;

  constructor(hooks: CallbackWaitHooks) {
    this.hooks = hooks;
  }

  get isPolling(): boolean {
    return this.polling;
  }

  get isWaitingVisibly(): boolean {
    return this.visible !== null;
  }

  // Starts waiting for a sign-in that was just sent to the browser. A wait that is already running
  // is taken over: its visible wait is dropped without a word, and the running poll carries on for
  // the new sign-in, with a full time limit.
  begin(onVisibleEnd: (why: VisibleWaitEnd) => void): void {
    if (this.disposed) return;
    this.clearVisible();
    const startedAt = this.hooks.now();
    this.visible = {
      startedAt,
      left: this.away,
      onEnd: onVisibleEnd,
      limitTimer: setTimeout(() => this.endVisible('timed-out'), VISIBLE_WAIT_MS),
    };
    this.deadline = startedAt + POLL_LIMIT_MS;
    if (!this.polling) {
      this.polling = true;
      void this.poll();
    }
  }

  // Ends the visible wait only; a callback that still comes is redeemed.
  cancel(): void {
    this.endVisible('cancelled');
  }

  // The launcher window lost focus or was hidden.
  windowLeft(): void {
    this.away = true;
    if (this.visible) this.visible.left = true;
  }

  // The launcher window got focus back or became visible again.
  windowBack(): void {
    this.away = false;
    const visible = this.visible;
    if (!visible || !visible.left) return;
    // Timers of a hidden window may have been held back; the clock decides.
    if (this.hooks.now() - visible.startedAt >= VISIBLE_WAIT_MS) {
      this.endVisible('timed-out');
      return;
    }
    clearTimeout(visible.returnTimer);
    visible.returnTimer = setTimeout(() => this.endVisible('returned'), AFTER_RETURN_MS);
  }

  dispose(): void {
    this.disposed = true;
    this.polling = false;
    clearTimeout(this.pollTimer);
    this.clearVisible();
  }

  private async poll(): Promise<void> {
    this.pollTimer = undefined;
    if (!this.polling) return;
    let text: string | null = null;
    try {
      const answer = await this.hooks.take();
      if (typeof answer === 'string' && answer !== '') text = answer;
      if (text !== null && this.hooks.answersSignIn && !(await this.hooks.answersSignIn(text))) {
        text = null;
      }
    } catch {
      // A failed take leaves the inbox as it was; the next round asks again.
    }
    if (this.disposed) return;
    if (text !== null) {
      this.polling = false;
      this.endVisible('callback');
      this.hooks.deliver(text);
      return;
    }
    if (this.hooks.now() >= this.deadline) {
      this.polling = false;
      return;
    }
    this.pollTimer = setTimeout(() => void this.poll(), POLL_INTERVAL_MS);
  }

  private endVisible(why: VisibleWaitEnd): void {
    const visible = this.visible;
    if (!visible) return;
    this.clearVisible();
    visible.onEnd(why);
  }

  private clearVisible(): void {
    if (!this.visible) return;
    clearTimeout(this.visible.limitTimer);
    clearTimeout(this.visible.returnTimer);
    this.visible = null;
  }
}
