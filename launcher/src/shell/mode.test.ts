import { describe, expect, it } from 'vitest';
import { isInCorvella, isShellMode, isShellUserAgent, type ShellScope } from './mode';

const invoke = async () => null;

describe('isShellMode', () => {
  it.each<[string, ShellScope, boolean]>([
    ['the invoke object is injected', { __CORVELLA_INTERNALS__: { invoke } }, true],
    ['no invoke object', {}, false],
    ['the global is null', { __CORVELLA_INTERNALS__: null }, false],
    ['the object has no invoke function', { __CORVELLA_INTERNALS__: { invoke: 'x' } }, false],
    ['a function instead of the object', { __CORVELLA_INTERNALS__: invoke }, false],
    // App windows carry the handshake, but only the launcher window gets the invoke object.
    ['only the handshake object', { __CORVELLA_SHELL__: { version: '0.3.4' } }, false],
  ])('%s', (_name, scope, expected) => {
    expect(isShellMode(scope)).toBe(expected);
  });

  it('reads the page globals by default', () => {
    const scope = globalThis as ShellScope;
    expect(isShellMode()).toBe(false);
    scope.__CORVELLA_INTERNALS__ = { invoke };
    try {
      expect(isShellMode()).toBe(true);
    } finally {
      delete scope.__CORVELLA_INTERNALS__;
    }
  });
});

describe('isShellUserAgent', () => {
  const linux = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';
  it.each<[string, boolean]>([
    [`${linux} CorvellaShell/0.3.4`, true],
    [`${linux} CorvellaShell/1234.0.9999 CorvellaStore/play`, true],
    [`${linux} CorvellaShell/0.3`, false],
    [`${linux} CorvellaShell/12345.0.1`, false],
    [`${linux} CorvellaShell/0.3.12345`, false],
    [`${linux} CorvellaShell/v0.3.4`, false],
    [`${linux} Corvella/0.3.4`, false],
    [`${linux} corvellashell/0.3.4`, false],
  ])('%s -> %s', (userAgent, expected) => {
    expect(isShellUserAgent(userAgent)).toBe(expected);
  });

  it('ignores user agents longer than 1024 characters', () => {
    const suffix = ' CorvellaShell/0.3.4';
    expect(isShellUserAgent('x'.repeat(1024 - suffix.length) + suffix)).toBe(true);
    expect(isShellUserAgent('x'.repeat(1025 - suffix.length) + suffix)).toBe(false);
  });
});

describe('isInCorvella', () => {
  const handshake = { version: '0.3.4', protocol: 1, platform: 'linux', store: 'direct', capabilities: {} };

  it('trusts the handshake object before the user agent', () => {
    expect(isInCorvella({ __CORVELLA_SHELL__: handshake, navigator: { userAgent: 'Firefox' } })).toBe(true);
  });

  it('counts a handshake that is not usable as none', () => {
    const unusable = { ...handshake, version: '0.3' };
    expect(isInCorvella({ __CORVELLA_SHELL__: unusable, navigator: { userAgent: 'Firefox' } })).toBe(false);
    expect(isInCorvella({ __CORVELLA_SHELL__: {}, navigator: { userAgent: 'Firefox' } })).toBe(false);
    expect(isInCorvella({ __CORVELLA_SHELL__: unusable, navigator: { userAgent: 'X CorvellaShell/0.3.4' } })).toBe(
      true,
    );
  });

  it('falls back to the user agent', () => {
    expect(isInCorvella({ navigator: { userAgent: 'X CorvellaShell/0.3.4' } })).toBe(true);
    expect(isInCorvella({ navigator: { userAgent: 'Firefox' } })).toBe(false);
    expect(isInCorvella({})).toBe(false);
  });
});
