import { isUsableHandshake } from '../capabilities/handshake';

// Where the launcher runs: inside the shell's launcher window, or in an ordinary browser.

export interface ShellInternals {
  invoke(command: string, args?: object): Promise<unknown>;
}

// The page globals this module reads, so tests can hand in a plain object instead of window.
export interface ShellScope {
  __CORVELLA_INTERNALS__?: unknown;
  __CORVELLA_SHELL__?: unknown;
  navigator?: { userAgent?: string };
}

export const SHELL_VIEWPORT =
  'width=device-width, initial-scale=1, minimum-scale=1, maximum-scale=1, user-scalable=no, ' +
  'viewport-fit=cover, interactive-widget=resizes-content';

const MAX_USER_AGENT_LENGTH = 1024;
const SHELL_USER_AGENT = /CorvellaShell\/\d{1,4}\.\d{1,4}\.\d{1,4}(?!\d)/;

function defaultScope(): ShellScope {
  return globalThis as ShellScope;
}

// The shell's invoke object, when the shell injected one into this page.
export function shellInternals(scope: ShellScope = defaultScope()): ShellInternals | null {
  const internals = scope.__CORVELLA_INTERNALS__;
  if (typeof internals !== 'object' || internals === null) return null;
  const { invoke } = internals as { invoke?: unknown };
  return typeof invoke === 'function' ? (internals as ShellInternals) : null;
}

// Shell mode: every host operation goes through the shell, and the launcher never opens pages itself.
export function isShellMode(scope: ShellScope = defaultScope()): boolean {
  return shellInternals(scope) !== null;
}

export function isShellUserAgent(userAgent: string): boolean {
  return userAgent.length <= MAX_USER_AGENT_LENGTH && SHELL_USER_AGENT.test(userAgent);
}

// Whether any Corvella shell hosts the page. App windows carry the handshake object; the launcher
// window has none, so its user agent is what gives the shell away. A handshake that is not usable
// counts as none.
export function isInCorvella(scope: ShellScope = defaultScope()): boolean {
  if (isUsableHandshake(scope.__CORVELLA_SHELL__)) return true;
  return isShellUserAgent(scope.navigator?.userAgent ?? '');
}

// Shell pages behave like an app: no pinch zoom, and the layout follows the on-screen keyboard.
export function markShellPage(doc: Document): void {
  doc.documentElement.setAttribute('data-shell', '');
  let viewport = doc.querySelector<HTMLMetaElement>('meta[name="viewport"]');
  if (!viewport) {
    viewport = doc.createElement('meta');
    viewport.name = 'viewport';
    doc.head.appendChild(viewport);
  }
  viewport.content = SHELL_VIEWPORT;
}
