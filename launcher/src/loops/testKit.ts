// Stand-ins for the shell, the sign-in, the page and its storage, for the loops' tests (and any
// other test that needs one of them).
import { vi } from 'vitest';
import type { HostCommand } from '../shell/commands';
import type { PageSignals } from './page';
import type { AccountState, LauncherSession } from './session';

type Handler = (args: Record<string, unknown>) => unknown;

// The shell: each command answers through its handler (a missing handler answers null). A
// handler may return a promise that never settles, to play a shell that never answers.
export function fakeShell(handlers: Partial<Record<HostCommand, Handler>> = {}) {
  const log: Array<{ command: HostCommand; args: Record<string, unknown> }> = [];
  const call = vi.fn(async (command: HostCommand, args: object = {}) => {
    const record = args as Record<string, unknown>;
    log.push({ command, args: record });
    const handler = handlers[command];
    return handler ? handler(record) : null;
  });
  return {
    call,
    handlers,
    log,
    calls: (command: HostCommand) => log.filter((entry) => entry.command === command),
    commands: () => log.map((entry) => entry.command),
  };
}

export const never = () => new Promise<never>(() => {});

export const SIGNED_OUT: AccountState = { ready: true, signedIn: false, user: null, label: null };
export const signedIn = (user = 'usr_1', label: string | null = 'ada@example.test'): AccountState => ({
  ready: true,
  signedIn: true,
  user,
  label,
});

export interface SiteRequest {
  method: string;
  url: string;
  body?: string;
}

// The sign-in as the loops see it; requests to the maker's services go to `site`.
export function fakeSession(
  initial: AccountState = signedIn(),
  site: (request: SiteRequest) => Response | Promise<Response> = () => new Response('{}'),
) {
  let state = initial;
  const listeners = new Set<() => void>();
  const requests: SiteRequest[] = [];
  const session: LauncherSession & { set(next: AccountState): void } = {
    account: () => state,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    credentials: vi.fn(async (method: string) =>
      state.signedIn ? { authorization: 'DPoP at-1', dpop: `proof-${method}` } : null,
    ),
    request: vi.fn(async (method: string, url: string, body?: string) => {
      if (!state.signedIn) return null;
      const request = body === undefined ? { method, url } : { method, url, body };
      requests.push(request);
      return site(request);
    }),
    signOut: vi.fn(async () => {
      session.set(SIGNED_OUT);
    }),
    set(next) {
      state = next;
      for (const listener of [...listeners]) listener();
    },
  };
  return { session, requests };
}

export function fakePage() {
  const target = new EventTarget();
  const page: PageSignals & { visible(): void; focus(): void; reload: ReturnType<typeof vi.fn> } = {
    on: (event, handler) => {
      target.addEventListener(event, handler);
      return () => target.removeEventListener(event, handler);
    },
    onVisible: (handler) => page.on('test:visible', handler),
    onReturn: (handler) => {
      const offs = [page.on('test:visible', handler), page.on('focus', handler)];
      return () => offs.forEach((off) => off());
    },
    emit: (event) => target.dispatchEvent(new Event(event)),
    reload: vi.fn(),
    visible: () => target.dispatchEvent(new Event('test:visible')),
    focus: () => target.dispatchEvent(new Event('focus')),
  };
  const emitted: string[] = [];
  const emit = page.emit;
  page.emit = (event) => {
    emitted.push(event);
    emit(event);
  };
  const tab = (detail: string) => target.dispatchEvent(new CustomEvent('corvella:launcher-tab', { detail }));
  return { page, emitted, tab };
}

export function memoryStorage(initial: Record<string, string> = {}): Storage {
  const values = new Map(Object.entries(initial));
  return {
    get length() {
      return values.size;
    },
    clear: () => values.clear(),
    getItem: (key) => values.get(key) ?? null,
    key: (index) => [...values.keys()][index] ?? null,
    removeItem: (key) => void values.delete(key),
    setItem: (key, value) => void values.set(key, String(value)),
  };
}

export const json = (value: unknown, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { 'content-type': 'application/json' } });

export const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);
