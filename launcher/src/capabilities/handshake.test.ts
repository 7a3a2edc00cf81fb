import { describe, expect, it } from 'vitest';
import { CAPABILITIES } from './registry';
import { MAX_HANDSHAKE_CAPABILITIES, isUsableHandshake, readShellHandshake } from './handshake';

const KEY = 'a'.repeat(64);
const BASE = {
  version: '0.3.4',
  protocol: 1,
  platform: 'linux',
  store: 'direct',
  capabilities: { 'notify.ask': { version: 1, state: 'ready' } },
  account: KEY,
};

function withMember(name: string, value: unknown): Record<string, unknown> {
  return { ...BASE, [name]: value };
}

function without(name: string): Record<string, unknown> {
  const copy: Record<string, unknown> = { ...BASE };
  delete copy[name];
  return copy;
}

function manyCapabilities(count: number): Record<string, unknown> {
  const ids = CAPABILITIES.map((entry) => entry.id);
  const table: Record<string, unknown> = {};
  for (let at = 0; at < count; at += 1) table[ids[at] ?? `unknown${at}`] = { version: 1, state: 'ready' };
  return table;
}

describe('readShellHandshake: whether the handshake is usable', () => {
  it.each<[string, unknown, boolean]>([
    ['the shell\'s own handshake', BASE, true],
    ['not an object', 'x', false],
    ['null', null, false],
    ['an array', [BASE], false],
    // version: three numbers of 0 or 1 to 4 digits without a leading zero
    ['version 0.0.0', withMember('version', '0.0.0'), true],
    ['version 9999.9999.9999', withMember('version', '9999.9999.9999'), true],
    ['version of two parts', withMember('version', '0.3'), false],
    ['version of four parts', withMember('version', '0.3.4.1'), false],
    ['version with a leading zero', withMember('version', '0.03.4'), false],
    ['version with five digits', withMember('version', '10000.0.0'), false],
    ['version with a sign', withMember('version', '+1.0.0'), false],
    ['version with a blank', withMember('version', '0.3.4 '), false],
    ['version as a number', withMember('version', 1), false],
    ['no version', without('version'), false],
    // protocol: an integer of at least 1
    ['protocol 2', withMember('protocol', 2), true],
    ['protocol 0', withMember('protocol', 0), false],
    ['protocol 1.5', withMember('protocol', 1.5), false],
    ['protocol as text', withMember('protocol', '1'), false],
    ['no protocol', without('protocol'), false],
    // platform and store words, exactly
    ['platform windows', withMember('platform', 'windows'), true],
    ['platform in capitals', withMember('platform', 'Linux'), false],
    ['platform web', withMember('platform', 'web'), false],
    ['store play', withMember('store', 'play'), true],
    ['store appstore', withMember('store', 'appstore'), true],
    ['store unknown', withMember('store', 'steam'), false],
    ['no store', without('store'), false],
    // more than 128 capability members, known or not, make it unusable
    ['128 capability members', withMember('capabilities', manyCapabilities(MAX_HANDSHAKE_CAPABILITIES)), true],
    ['129 capability members', withMember('capabilities', manyCapabilities(MAX_HANDSHAKE_CAPABILITIES + 1)), false],
    ['no capabilities', without('capabilities'), true],
    // account never makes it unusable
    ['account of upper-case digits', withMember('account', 'A'.repeat(64)), true],
  ])('%s', (_name, value, usable) => {
    expect(readShellHandshake(value) !== null).toBe(usable);
    expect(isUsableHandshake(value)).toBe(usable);
  });

  it('never throws, even for a getter that does', () => {
    const hostile = { ...BASE };
    Object.defineProperty(hostile, 'platform', {
      enumerable: true,
      get() {
        throw new Error('no');
      },
    });
    expect(readShellHandshake(hostile)).toBeNull();
    expect(isUsableHandshake(hostile)).toBe(false);
  });
});

describe('readShellHandshake: capability entries', () => {
  it.each<[string, unknown, boolean]>([
    ['version 1 and a state', { version: 1, state: 'ready' }, true],
    ['version 7', { version: 7, state: 'disabled' }, true],
    ['state needs_update', { version: 1, state: 'needs_update' }, true],
    ['state unsupported_platform', { version: 1, state: 'unsupported_platform' }, true],
    ['version 0', { version: 0, state: 'ready' }, false],
    ['version 1.5', { version: 1.5, state: 'ready' }, false],
    ['version as text', { version: '1', state: 'ready' }, false],
    ['no version', { state: 'ready' }, false],
    ['state in capitals', { version: 1, state: 'Ready' }, false],
    ['state unknown', { version: 1, state: 'maybe' }, false],
    ['not an object', 'ready', false],
  ])('%s', (_name, entry, kept) => {
    const handshake = readShellHandshake(withMember('capabilities', { camera: entry }));
    expect(handshake).not.toBeNull();
    expect('camera' in handshake!.capabilities).toBe(kept);
  });

  it('drops ids the registry does not know, compared exactly', () => {
    const entry = { version: 1, state: 'ready' };
    const handshake = readShellHandshake(
      withMember('capabilities', { camera: entry, Camera: entry, ' camera': entry, teleport: entry }),
    );
    expect(Object.keys(handshake!.capabilities)).toEqual(['camera']);
  });

  it('keeps tier C ids, which the registry knows', () => {
    const handshake = readShellHandshake(withMember('capabilities', { appWindow: { version: 1, state: 'ready' } }));
    expect(handshake!.capabilities.appWindow).toEqual({ version: 1, state: 'ready' });
  });

  it('does not take members from the prototype chain', () => {
    const handshake = readShellHandshake(
      withMember('capabilities', Object.create({ camera: { version: 1, state: 'ready' } })),
    );
    expect(handshake!.capabilities.camera).toBeUndefined();
  });
});

describe('readShellHandshake: account', () => {
  it.each<[string, unknown, boolean, unknown]>([
    ['64 lower-case hex digits', KEY, true, KEY],
    ['null', null, true, null],
    ['upper-case digits', 'A'.repeat(64), false, undefined],
    ['63 digits', 'a'.repeat(63), false, undefined],
    ['65 digits', 'a'.repeat(65), false, undefined],
    ['not hex', 'g'.repeat(64), false, undefined],
    ['a number', 7, false, undefined],
  ])('%s', (_name, account, kept, value) => {
    const handshake = readShellHandshake(withMember('account', account));
    expect('account' in handshake!).toBe(kept);
    expect(handshake!.account).toBe(value);
  });

  it('is absent when the shell left it out', () => {
    expect('account' in readShellHandshake(without('account'))!).toBe(false);
  });
});

describe('readShellHandshake: the copy', () => {
  it('is frozen and independent of the page object', () => {
    const page = structuredClone(BASE);
    const handshake = readShellHandshake(page)!;
    page.capabilities['notify.ask'].state = 'denied';
    expect(handshake.capabilities['notify.ask']!.state).toBe('ready');
    expect(Object.isFrozen(handshake)).toBe(true);
    expect(Object.isFrozen(handshake.capabilities)).toBe(true);
    expect(Object.isFrozen(handshake.capabilities['notify.ask'])).toBe(true);
  });
});
