// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { boot, IN_CORVELLA_ATTRIBUTE } from './boot';
import { BUILD_RECORD_GLOBAL, type BuildValues } from './buildRecord';
import { ERRORS_GLOBAL } from './earlyErrors';

const VALUES: BuildValues = {
  buildId: '0123456789abcdef',
  apiOrigin: 'https://api.corvella.app',
  authOrigin: 'https://corvella.app',
  landingUrl: 'https://corvella.app/',
  analytics: { key: 'phc_key', host: 'analytics.corvella.app' },
  icon: '/icons/icon-192-0123456789abcdef.png',
};

const HANDSHAKE = { version: '0.3.4', protocol: 1, platform: 'linux', store: 'direct', capabilities: {} };
const SHELL_AGENT = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 CorvellaShell/0.3.4';

// A window of its own per case: the globals the boot script defines cannot be taken back.
function pageWith(globals: Record<string, unknown>, userAgent: string): Window {
  const frame = document.createElement('iframe');
  document.body.appendChild(frame);
  const win = frame.contentWindow!;
  Object.assign(win, globals);
  Object.defineProperty(win.navigator, 'userAgent', { value: userAgent, configurable: true });
  return win;
}

describe('boot', () => {
  // [case, page globals, user agent, errors collected, data-in-corvella]
  it.each<[string, Record<string, unknown>, string, boolean, boolean]>([
    ['the launcher window', { __CORVELLA_INTERNALS__: { invoke: () => null } }, SHELL_AGENT, true, true],
    ['an app window', { __CORVELLA_SHELL__: HANDSHAKE }, 'Firefox', false, true],
    ['an app window with an unusable handshake', { __CORVELLA_SHELL__: { version: '1' } }, 'Firefox', false, false],
    ['a browser', {}, 'Firefox', false, false],
    ['a browser with the shell in a too long user agent', {}, 'x'.repeat(1020) + SHELL_AGENT, false, false],
    ['the invoke object without the shell agent', { __CORVELLA_INTERNALS__: { invoke: () => null } }, 'Firefox', true, false],
  ])('%s', (_name, globals, userAgent, collects, marked) => {
    const win = pageWith(globals, userAgent);
    boot(win, VALUES);
    expect((win as unknown as Record<string, unknown>)[BUILD_RECORD_GLOBAL]).toMatchObject({ slug: 'home' });
    expect(ERRORS_GLOBAL in win).toBe(collects);
    expect(win.document.documentElement.hasAttribute(IN_CORVELLA_ATTRIBUTE)).toBe(marked);
  });
});
