import { ShellUnavailableError } from '../shell/invoke';
import type { FetchFunction, HostCall } from '../shell/fetch';
import { CallbackWait, type VisibleWaitEnd } from './callbackWait';
import { AccountClient, opensInBrowser, SignInError, type Credentials } from './client';
import {
  cachedSignInMethods,
  fetchSignInMethods,
  keepSignInMethods,
  type SignInMethod,
} from './methods';
import type { Account, AuthStore } from './store';

// The launcher's sign-in as the screens see it, and the one place that drives it.

export type AuthStage = 'loading' | 'signed-out' | 'waiting' | 'finishing' | 'signed-in';

export interface AuthView {
  stage: AuthStage;
  // Who is signed in; null while signed out, or while the account service has not said yet.
  account: Account | null;
  error: AuthMessage | null;
  // A hint after a wait ended without an answer; the sign-in may still complete.
  notice: AuthNoticeKey | null;
  methods: SignInMethod[];
  // The browser is being opened.
  opening: boolean;
}

export interface AuthControllerDeps {
  call: HostCall;
  fetch: FetchFunction;
  store: AuthStore;
  storage: Storage | null;
  now(): number;
  generateKeyPair?(): Promise<CryptoKeyPair>;
}

// What the screens say about a sign-in, as keys of the message catalogue ("signIn." + key); the
// detail is the shell's own text, shown as it came.
export type AuthErrorKey =
  | 'stateMismatch'
  | 'noSignIn'
  | 'cancelled'
  | 'browserFailed'
  | 'refused'
  | 'malformed'
  | 'shellOnly'
  | 'offline'
  | 'generic'
  | 'browserNotOpened';

export type AuthNoticeKey = 'lateNotice';

export interface AuthMessage {
  key: AuthErrorKey;
  detail?: string;
}

export const LATE_SIGN_IN_NOTICE: AuthNoticeKey = 'lateNotice';

function describeFailure(error: unknown): AuthMessage {
  if (error instanceof SignInError) {
    switch (error.reason) {
      case 'state-mismatch':
        return { key: 'stateMismatch' };
      case 'no-sign-in':
        return { key: 'noSignIn' };
      case 'declined':
        return { key: error.message === 'access_denied' ? 'cancelled' : 'browserFailed' };
      case 'refused':
        return { key: 'refused' };
      case 'malformed':
        return { key: 'malformed' };
    }
  }
  if (error instanceof ShellUnavailableError) return { key: 'shellOnly' };
  if (error instanceof TypeError) return { key: 'offline' };
  return { key: 'generic' };
}

export class AuthController {
  private readonly deps: AuthControllerDeps;
  private readonly client: AccountClient;
  private readonly wait: CallbackWait;
  private readonly listeners = new Set<() => void>();
  private view: AuthView = {
    stage: 'loading',
    account: null,
    error: null,
    notice: null,
    methods: [],
    opening: false,
  };

  constructor(deps: AuthControllerDeps) {
    this.deps = deps;
    this.client = new AccountClient(deps);
    this.wait = new CallbackWait({
      take: () => this.takeCallback(),
      answersSignIn: (text) => this.client.answersPending(text),
      deliver: (text) => void this.finish(text),
      now: deps.now,
    });
  }

  getView = (): AuthView => this.view;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  async start(): Promise<void> {
    this.update({ methods: cachedSignInMethods(this.deps.storage) });
    void this.loadMethods();

    let session = null;
    try {
      session = await this.client.loadSession();
    } catch {
      // An unreadable store is a signed-out launcher.
    }
    if (session) {
      this.update({ stage: 'signed-in', account: session.account });
      void this.refreshAccount();
      return;
    }

    // A callback may have come in while no launcher was waiting for it (the launcher was closed
    // or restarted during the sign-in); it is redeemed now rather than lost.
    let text: string | null = null;
    try {
      text = await this.takeCallback();
    } catch {
      // Nothing to redeem then.
    }
    if (text && !this.wait.isPolling) {
      await this.finish(text);
    } else if (this.view.stage === 'loading') {
      this.update({ stage: 'signed-out' });
    }
  }

  async signIn(method?: string): Promise<void> {
    const { stage, opening } = this.view;
    if (opening || stage === 'loading' || stage === 'finishing' || stage === 'signed-in') return;
    this.update({ opening: true, error: null, notice: null });
    try {
      const url = await this.client.beginSignIn(method);
      if (opensInBrowser(url)) await this.deps.call('open_sign_in', { url });
    } catch (error) {
      const shellText = typeof error === 'string' ? error : null;
      this.update({
        opening: false,
        stage: this.wait.isWaitingVisibly ? 'waiting' : 'signed-out',
        error: shellText ? { key: 'browserNotOpened', detail: shellText } : describeFailure(error),
      });
      return;
    }
    this.wait.begin((why) => this.visibleWaitEnded(why));
    this.update({ opening: false, stage: 'waiting' });
  }

  // Back to the sign-in screen; an answer that still comes from the browser is redeemed.
  cancelWait(): void {
    this.wait.cancel();
  }

  windowLeft(): void {
    this.wait.windowLeft();
  }

  windowBack(): void {
    this.wait.windowBack();
  }

  // The signed-in user's credentials for one request that the shell sends itself.
  credentials(method: string, url: string): Promise<Credentials | null> {
    return this.client.credentials(method, url);
  }

  async signOut(): Promise<void> {
    try {
      await this.client.signOut();
    } finally {
      this.update({ stage: 'signed-out', account: null, error: null, notice: null });
    }
  }

  // The API's answer for the signed-in account, or null while nobody is signed in.
  authorizedRequest(method: string, url: string, body?: string): Promise<Response | null> {
    return this.client.authorizedRequest(method, url, body);
  }

  dispose(): void {
    this.wait.dispose();
    this.listeners.clear();
  }

  private async takeCallback(): Promise<string | null> {
    const answer = await this.deps.call('take_auth_callback');
    return typeof answer === 'string' && answer !== '' ? answer : null;
  }

  private visibleWaitEnded(why: VisibleWaitEnd): void {
    if (why === 'callback' || this.view.stage !== 'waiting') return;
    this.update({
      stage: 'signed-out',
      notice: why === 'cancelled' ? null : LATE_SIGN_IN_NOTICE,
    });
  }

  private async finish(text: string): Promise<void> {
    if (this.view.stage === 'signed-in') return;
    this.update({ stage: 'finishing', error: null, notice: null });
    try {
      const session = await this.client.redeem(text);
      this.update({ stage: 'signed-in', account: session.account });
      if (!session.account) void this.refreshAccount();
    } catch (error) {
      this.update({ stage: 'signed-out', account: null, error: describeFailure(error) });
    }
  }

  private async refreshAccount(): Promise<void> {
    try {
      const session = await this.client.refreshAccount();
      if (this.view.stage !== 'signed-in') return;
      if (session) this.update({ account: session.account });
      else this.update({ stage: 'signed-out', account: null });
    } catch {
      // Offline or the service is down: keep showing the account as last known.
    }
  }

  private async loadMethods(): Promise<void> {
    try {
      const methods = await fetchSignInMethods(this.deps.fetch);
      keepSignInMethods(this.deps.storage, methods);
      this.update({ methods });
    } catch {
      // The cached methods, if any, stay; plain "Sign in" always works.
    }
  }

  private update(change: Partial<AuthView>): void {
    this.view = { ...this.view, ...change };
    for (const listener of this.listeners) listener();
  }
}

// Feeds the launcher window's focus and visibility to the controller.
export function watchWindow(controller: AuthController, win: Window = window): () => void {
  const doc = win.document;
  const onBlur = () => controller.windowLeft();
  const onFocus = () => controller.windowBack();
  const onVisibility = () =>
    doc.visibilityState === 'hidden' ? controller.windowLeft() : controller.windowBack();
  if (doc.visibilityState === 'hidden' || !doc.hasFocus()) controller.windowLeft();
  win.addEventListener('blur', onBlur);
  win.addEventListener('focus', onFocus);
  doc.addEventListener('visibilitychange', onVisibility);
  return () => {
    win.removeEventListener('blur', onBlur);
    win.removeEventListener('focus', onFocus);
    doc.removeEventListener('visibilitychange', onVisibility);
  };
}
