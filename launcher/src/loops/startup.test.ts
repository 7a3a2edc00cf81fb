import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ShellInfoSource } from '../shell/info';
import { CLEAR_PENDING_KEY } from '../account/deviceClear';
import { SHELL_VERSION_KEY } from '../shell/versionSeen';
import { startShellLoops } from './startup';
import { SIGNED_OUT, advance, fakePage, fakeSession, fakeShell, memoryStorage } from './testKit';

function start(info: Record<string, unknown>) {
  const shell = fakeShell({
    shell_info: () => info,
    reminders_status: () => ({ supported: true, wantsRefresh: false }),
    tool_session_state: () => ({ present: false }),
  });
  const { session } = fakeSession(SIGNED_OUT);
  const { page } = fakePage();
  const storage = memoryStorage({ [CLEAR_PENDING_KEY]: 'usr_gone' });
  const loops = startShellLoops({
    call: shell.call,
    session,
    page,
    storage,
    shellInfo: new ShellInfoSource(shell.call),
    analytics: null,
  });
  return { shell, loops, storage };
}

describe('start-up in the shell', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('starts every loop; the shell decides on the device clear and the tools', async () => {
    const t = start({
      platform: 'linux',
      version: '0.3.4',
      store: 'direct',
      clearsDevice: true,
      toolSession: true,
    });
    await advance(0);
    const first = new Set(t.shell.commands());
    for (const command of [
      'shell_info',
      'clear_device',
      'take_app_sign_in',
      'tool_session_state',
      'system_account',
      'push_signed_in',
      'reminders_status',
    ] as const) {
      expect(first).toContain(command);
    }
    // Nobody has been signed in since start: the app account is not reported.
    expect(first).not.toContain('app_account');
    expect(t.shell.calls('shell_info')).toHaveLength(1);
    expect(t.loops.keeper()).not.toBeNull();
    expect(t.storage.getItem(SHELL_VERSION_KEY)).toBe('0.3.4');
    t.loops.stop();
  });

  it('without the shell saying so: no device clear, no tools session', async () => {
    const t = start({ platform: 'linux', version: '0.3.4', store: 'direct' });
    await advance(0);
    expect(t.shell.calls('clear_device')).toEqual([]);
    expect(t.shell.calls('tool_session_state')).toEqual([]);
    expect(t.loops.keeper()).toBeNull();
    t.loops.stop();
  });
});
