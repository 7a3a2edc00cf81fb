import { describe, expect, it } from 'vitest';
import { CLEAR_PENDING_KEY } from '../account/deviceClear';
import { finishPendingDeviceClear } from './pendingDeviceClear';
import { SIGNED_OUT, fakePage, fakeSession, fakeShell, memoryStorage, signedIn } from './testKit';

function setUp(account: ReturnType<typeof signedIn>, pending: string | null) {
  const shell = fakeShell();
  const { session } = fakeSession(account);
  const { page } = fakePage();
  const storage = memoryStorage(pending ? { [CLEAR_PENDING_KEY]: pending } : {});
  return { shell, session, page, storage, deps: { call: shell.call, session, page, storage } };
}

describe('a pending clearing of the device at start', () => {
  it.each<[string, ReturnType<typeof signedIn>, boolean, boolean]>([
    ['nobody signed in', SIGNED_OUT, true, false],
    ['the deleted user still signed in', signedIn('usr_1'), true, true],
    ['another user signed in', signedIn('usr_2'), false, false],
  ])('at start, pending with %s', async (_name, account, clears, signsOut) => {
    const t = setUp(account, 'usr_1');
    expect(await finishPendingDeviceClear(t.deps)).toBe(clears);
    expect(t.shell.calls('clear_device')).toHaveLength(clears ? 1 : 0);
    expect(t.session.signOut).toHaveBeenCalledTimes(signsOut ? 1 : 0);
    expect(t.storage.getItem(CLEAR_PENDING_KEY)).toBe(clears ? null : 'usr_1');
  });

  it('a failed clearing keeps its mark for the next start', async () => {
    const t = setUp(SIGNED_OUT, 'usr_1');
    t.shell.handlers.clear_device = () => Promise.reject('lock');
    expect(await finishPendingDeviceClear(t.deps)).toBe(false);
    expect(t.storage.getItem(CLEAR_PENDING_KEY)).toBe('usr_1');
    expect(t.page.reload).not.toHaveBeenCalled();
  });

  it('at start, nothing pending: nothing done', async () => {
    const t = setUp(SIGNED_OUT, null);
    expect(await finishPendingDeviceClear(t.deps)).toBe(false);
    expect(t.shell.log).toEqual([]);
  });
});
