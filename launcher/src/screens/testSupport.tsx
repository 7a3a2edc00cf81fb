import { render } from '@testing-library/react';
import { vi } from 'vitest';
import type { AuthController } from '../auth/controller';
import type { Account } from '../auth/store';
import { createI18n } from '../i18n';
import { NO_HANDOFF } from '../open/opener';
import type { HostCommand } from '../shell/commands';
import { ShellInfoSource } from '../shell/info';
import { I18nextProvider } from 'react-i18next';
import { LauncherShell } from './LauncherShell';
import { ServicesContext, type LauncherServices } from './services';

// A stand-in shell and API for the screens' tests: each command answers from a table, every call
// is recorded in order.

export type Handler = (args: Record<string, unknown>) => unknown;

export const ACCOUNT: Account = { sub: 'usr_1', name: 'Ada Test', email: 'ada@example.test' };

export const SHELL_INFO = {
  platform: 'linux',
  version: '0.3.4',
  store: 'direct',
  fresh: false,
  clearsDevice: true,
  toolSession: true,
  builder: false,
};

export function catalogText(entries: object[], collections: object[] = []): string {
  return JSON.stringify({ entries, collections });
}

export const ENTRIES = [
  { slug: 'notes', name: 'Notes', category: 'app', installable: 'standalone', description: 'Jot things down.', tags: ['writing'] },
  { slug: 'weather', name: 'Weather', category: 'app', installable: 'standalone', description: 'Today and the week ahead.' },
  { slug: 'chess', name: 'Chess', category: 'game', installable: 'standalone', description: 'A game of chess.' },
  { slug: 'converter', name: 'Converter', category: 'tool', installable: 'web', description: 'Units and currencies.' },
  { slug: 'pocket', name: 'Pocket Notes', category: 'app', installable: 'standalone', runsOn: ['phone'] },
];

export interface FakeWorld {
  calls: Array<{ command: HostCommand; args: Record<string, unknown> }>;
  handlers: Partial<Record<HostCommand, Handler>>;
  api: Map<string, (method: string, body?: string) => unknown>;
  apiCalls: Array<{ method: string; url: string; body?: string }>;
  services: LauncherServices;
  auth: AuthController;
  reload: ReturnType<typeof vi.fn>;
  commands(name: HostCommand): Array<Record<string, unknown>>;
}

function jsonResponse(value: unknown, status = 200): Response {
  return new Response(JSON.stringify(value), { status, headers: { 'content-type': 'application/json' } });
}

export function fakeWorld(handlers: Partial<Record<HostCommand, Handler>> = {}): FakeWorld {
  const calls: FakeWorld['calls'] = [];
  const api = new Map<string, (method: string, body?: string) => unknown>();
  const apiCalls: FakeWorld['apiCalls'] = [];
  const world = { handlers: { ...handlers } } as FakeWorld;
  const defaults: Partial<Record<HostCommand, Handler>> = {
    shell_info: () => SHELL_INFO,
    catalog_cached: () => null,
    catalog_keep: () => null,
    take_missed_link: () => null,
    list_apps: () => [],
    open_app: () => null,
    open_tool: () => null,
    set_user_apps: () => 0,
    notify_permission: () => 'granted',
    autostart_state: () => ({ supported: true, enabled: false }),
    list_grants: () => ({ grants: [] }),
    system_access: () => ({ access: [] }),
    set_grant: () => null,
    clear_device: () => null,
    set_appearance: () => null,
    set_theme_colors: () => null,
  };
  const call = vi.fn(async (command: HostCommand, args: object = {}) => {
    calls.push({ command, args: args as Record<string, unknown> });
    const handler = world.handlers[command] ?? defaults[command];
    if (!handler) throw `this test gives no answer for the command ${command}`;
    return handler(args as Record<string, unknown>);
  });
  const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = new URL(String(input instanceof Request ? input.url : input));
    const method = init?.method ?? 'GET';
    apiCalls.push({ method, url: url.href });
    const route = api.get(url.pathname);
    if (!route) return jsonResponse({ error: 'not_found' }, 404);
    const answer = await route(method);
    return answer instanceof Response ? answer : new Response(String(answer), { status: 200 });
  });
  const authorizedRequest = vi.fn(async (method: string, url: string, body?: string) => {
    apiCalls.push({ method, url, body });
    const route = api.get(new URL(url).pathname);
    if (!route) return jsonResponse({ error: 'not_found' }, 404);
    const answer = await route(method, body);
    return answer instanceof Response ? answer : jsonResponse(answer);
  });
  api.set('/v1/catalog', () => catalogText(ENTRIES));
  api.set('/v1/me/pins', (method, body) => (method === 'PUT' ? JSON.parse(body ?? '{}') : { pins: [] }));
  api.set('/v1/me/recommendations', () => ({ apps: [] }));
  api.set('/v1/me/apps', () => ({ apps: [] }));
  const reload = vi.fn();
  world.calls = calls;
  world.api = api;
  world.apiCalls = apiCalls;
  world.reload = reload;
  world.services = {
    call,
    fetch,
    storage: window.localStorage,
    win: window,
    shellInfo: new ShellInfoSource(call),
    handoff: NO_HANDOFF,
    reload,
  };
  world.auth = {
    authorizedRequest,
    signOut: vi.fn(async () => {}),
  } as unknown as AuthController;
  world.commands = (name) => calls.filter((entry) => entry.command === name).map((entry) => entry.args);
  return world;
}

export function renderLauncher(world: FakeWorld, account: Account | null = ACCOUNT) {
  return render(
    <I18nextProvider i18n={createI18n()}>
      <ServicesContext.Provider value={world.services}>
        <LauncherShell auth={world.auth} account={account} />
      </ServicesContext.Provider>
    </I18nextProvider>,
  );
}
