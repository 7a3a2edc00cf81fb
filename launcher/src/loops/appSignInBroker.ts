import { SITE_ORIGIN } from '../auth/config';
import type { HostCall } from '../shell/fetch';
import { PAGE_EVENTS, type PageSignals } from './page';
import { RoundLoop } from './rounds';
import { whenReady, type LauncherSession } from './session';
import { systemTimers, type Timers } from './timers';

// Signs apps in with the launcher's account. An app window's sign-in waits in the shell; the
// launcher takes it, asks the site for an authorization code for that app, and hands back the
// app's callback, or null to refuse.

export const BROKER_INTERVAL_MS = 600;
export const SHELL_AUTHORIZE_URL = `${SITE_ORIGIN}/api/shell/authorize`;

// The members of an authorize request that the site needs to issue the app's code.
export const AUTHORIZE_KEYS = [
  'response_type',
  'client_id',
  'redirect_uri',
  'scope',
  'state',
  'code_challenge',
  'code_challenge_method',
  'resource',
  'dpop_jkt',
] as const;

export interface AppSignInBrokerDeps {
  call: HostCall;
  session: LauncherSession;
  page: PageSignals;
  timers?: Timers;
}

interface TakenSignIn {
  slug: string;
  url: string;
}

function readTaken(value: unknown): TakenSignIn | null {
  if (typeof value !== 'object' || value === null) return null;
  const { slug, url } = value as Record<string, unknown>;
  return typeof slug === 'string' && typeof url === 'string' ? { slug, url } : null;
}

// The request's non-empty members, or null when it is not the app's own request.
export function authorizeMembers(slug: string, url: string): Record<string, string> | null {
  let query: URLSearchParams;
  try {
    query = new URL(url).searchParams;
  } catch {
    return null;
  }
  const members: Record<string, string> = {};
  for (const key of AUTHORIZE_KEYS) {
    const value = query.get(key);
    if (value) members[key] = value;
  }
  // An app may only ever be signed in as itself.
  return members.client_id === slug ? members : null;
}

// The app's callback: its redirect address with the code and its own state.
export function appCallback(members: Record<string, string>, code: string): string | null {
  if (!members.redirect_uri || !members.state) return null;
  try {
    const callback = new URL(members.redirect_uri);
    callback.searchParams.set('code', code);
    callback.searchParams.set('state', members.state);
    return callback.href;
  } catch {
    return null;
  }
}

export class AppSignInBroker {
  private readonly deps: AppSignInBrokerDeps;
  private readonly loop: RoundLoop;
  private readonly offs: Array<() => void> = [];

  constructor(deps: AppSignInBrokerDeps) {
    this.deps = deps;
    this.loop = new RoundLoop(() => this.pass(), BROKER_INTERVAL_MS, deps.timers ?? systemTimers);
  }

  async start(): Promise<void> {
    this.offs.push(this.deps.page.on(PAGE_EVENTS.appSignIn, () => this.loop.trigger()));
    // A request answered before the launcher knows whether it is signed in would be refused.
    await whenReady(this.deps.session);
    this.loop.trigger();
  }

  stop(): void {
    this.loop.stop();
    for (const off of this.offs.splice(0)) off();
  }

  private async pass(): Promise<void> {
    for (;;) {
      const taken = readTaken(await this.deps.call('take_app_sign_in'));
      if (!taken) return;
      const callback = await this.codeFor(taken).catch(() => null);
      await this.deps.call('finish_app_sign_in', { slug: taken.slug, callback });
    }
  }

  private async codeFor({ slug, url }: TakenSignIn): Promise<string | null> {
    const { session } = this.deps;
    if (!session.account().signedIn) return null;
    const members = authorizeMembers(slug, url);
    if (!members) return null;
    const response = await session.request('POST', SHELL_AUTHORIZE_URL, JSON.stringify(members));
    if (!response?.ok) return null;
    const { code } = ((await response.json()) ?? {}) as { code?: unknown };
    return typeof code === 'string' && code !== '' ? appCallback(members, code) : null;
  }
}

