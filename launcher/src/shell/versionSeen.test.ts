import { describe, expect, it } from 'vitest';
import { memoryStorage } from '../loops/testKit';
import type { ShellInfo } from './info';
import { SHELL_VERSION_KEY, noteShellVersion } from './versionSeen';

const info = (version: string): ShellInfo => ({
  platform: 'linux',
  version,
  store: 'direct',
  fresh: false,
  clearsDevice: true,
  toolSession: true,
  builder: false,
  tablet: false,
});

describe('noteShellVersion', () => {
  // [case, kept before, what the shell says, answer, kept after]
  it.each<[string, string | null, ShellInfo | null, object | null, string | null]>([
    ['the first start', null, info('0.3.4'), { previous: null, current: '0.3.4' }, '0.3.4'],
    ['the same shell again', '0.3.4', info('0.3.4'), { previous: '0.3.4', current: '0.3.4' }, '0.3.4'],
    ['an updated shell', '0.3.3', info('0.3.4'), { previous: '0.3.3', current: '0.3.4' }, '0.3.4'],
    ['a shell that did not answer', '0.3.3', null, null, '0.3.3'],
    ['a shell without a version', '0.3.3', info(''), null, '0.3.3'],
  ])('%s', (_name, before, shell, answer, after) => {
    const storage = memoryStorage(before === null ? {} : { [SHELL_VERSION_KEY]: before });
    expect(noteShellVersion(storage, shell)).toEqual(answer);
    expect(storage.getItem(SHELL_VERSION_KEY)).toBe(after);
  });

  it('answers even when nothing can be kept', () => {
    expect(noteShellVersion(null, info('0.3.4'))).toEqual({ previous: null, current: '0.3.4' });
  });
});
