import { drawnIconPng } from '../icons/builtIn';
import type { HostCall } from '../shell/fetch';

// Opening, and pinning, an app or one of the maker's tools through the shell.

// The analytics side of an app's start: while analytics runs, a new app window gets the visitor's
// hand-off token in its first address so the app's own analytics continue the same visit.
export interface HandoffSource {
  running(): boolean;
  // The token once analytics is ready, or null after waiting at most timeoutMs.
  token(timeoutMs: number): Promise<string | null>;
}

export const NO_HANDOFF: HandoffSource = { running: () => false, token: async () => null };

export const ICON_WAIT_OPEN_MS = 150;
export const ICON_WAIT_PIN_MS = 1500;
export const HANDOFF_WAIT_MS = 1500;
export const TOOL_SESSION_WAIT_MS = 2500;

export interface OpenTarget {
  slug: string;
  name: string;
  userMade: boolean;
  // The icon as Base64 PNG, handed to the shell for its window and shortcut icons.
  iconPng?: string | null;
  // A built-in SVG icon, drawn into that PNG when there is none.
  iconSvg?: string | null;
}

export interface OpenerDeps {
  call: HostCall;
  handoff: HandoffSource;
  // The tools' session is brought up to date before a tool opens.
  beforeToolOpens?(): Promise<void>;
}

// Waits for the work at most ms; its outcome, failure included, does not matter to the caller.
export function atMost(work: Promise<unknown>, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    work.then(
      () => {
        clearTimeout(timer);
        resolve();
      },
      () => {
        clearTimeout(timer);
        resolve();
      },
    );
  });
}

// The drawing counts against the same wait as the shell's answer.
function keepIcon(call: HostCall, target: OpenTarget, ms: number): Promise<void> {
  const png = target.iconPng
    ? Promise.resolve(target.iconPng)
    : target.iconSvg
      ? drawnIconPng(target.iconSvg)
      : null;
  if (!png) return Promise.resolve();
  const kept = png.then((data) => (data ? call('keep_icon', { slug: target.slug, png: data }) : null));
  return atMost(kept, ms);
}

async function isWindowOpen(call: HostCall, slug: string): Promise<boolean> {
  try {
    const open = await call('list_apps');
    return Array.isArray(open) && open.includes(slug);
  } catch {
    return false;
  }
}

// The hand-off path for a store app whose window is not open yet; user-made apps never get one.
async function handoffPath(deps: OpenerDeps, target: OpenTarget): Promise<string | null> {
  if (target.userMade || !deps.handoff.running()) return null;
  if (await isWindowOpen(deps.call, target.slug)) return null;
  let token: string | null = null;
  try {
    token = await deps.handoff.token(HANDOFF_WAIT_MS);
  } catch {
    token = null;
  }
  return token ? `/?_cv=${encodeURIComponent(token)}` : null;
}

export async function openApp(deps: OpenerDeps, target: OpenTarget): Promise<void> {
  await keepIcon(deps.call, target, ICON_WAIT_OPEN_MS);
  const path = await handoffPath(deps, target);
  await deps.call('open_app', path ? { slug: target.slug, path } : { slug: target.slug });
}

export async function openTool(deps: OpenerDeps, target: OpenTarget): Promise<void> {
  await keepIcon(deps.call, target, ICON_WAIT_OPEN_MS);
  if (deps.beforeToolOpens) await atMost(deps.beforeToolOpens(), TOOL_SESSION_WAIT_MS);
  await deps.call('open_tool', { slug: target.slug, name: target.name });
}

// A desktop entry (on Linux: the applications menu). True when the shell placed it.
export async function pinShortcut(call: HostCall, target: OpenTarget): Promise<boolean> {
  await keepIcon(call, target, ICON_WAIT_PIN_MS);
  return (await call('pin_shortcut', { slug: target.slug, name: target.name })) === true;
}

// The text of a failed command, as the shell gave it.
export function failureText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
