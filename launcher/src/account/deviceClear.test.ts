import { describe, expect, it, vi } from 'vitest';
import { DELETE_ACCOUNT_URL } from '../api/maker';
import { memoryStorage } from '../loops/testKit';
import { CLEAR_PENDING_KEY, clearDevice, deleteAccountAndClear } from './deviceClear';

function world(options: { deleteStatus?: number; clearFails?: boolean } = {}) {
  const log: string[] = [];
  const storage = memoryStorage();
  const call = vi.fn(async (command: string, args: object = {}): Promise<unknown> => {
    log.push(`${command} ${JSON.stringify(args)} pending=${storage.getItem(CLEAR_PENDING_KEY)}`);
    if (command === 'list_grants') {
      return {
        grants: [
          { slug: 'notes', name: 'Notes', capability: 'camera', label: 'Camera', state: 'granted' },
          { slug: 'maps', name: 'Maps', capability: 'location', label: 'Location', state: 'denied' },
          { slug: 'odd', name: 'Odd', capability: 'nfc', label: 'NFC', state: 'granted' },
        ],
      };
    }
    if (command === 'clear_device' && options.clearFails) throw 'lock';
    return null;
  });
  const request = vi.fn(async (method: string, url: string, body?: string) => {
    log.push(`${method} ${url} ${body}`);
    return new Response('{"deleted":true}', { status: options.deleteStatus ?? 200 });
  });
  const deps = {
    call,
    storage,
    request,
    userId: 'usr_1',
    clearsDevice: true,
    signOut: vi.fn(async () => void log.push('sign out')),
    reload: vi.fn(() => void log.push(`reload pending=${storage.getItem(CLEAR_PENDING_KEY)}`)),
  };
  return { log, storage, deps };
}

describe('deleting the account', () => {
  it('deletes with the maker, signs out, forgets every grant, clears the device, then reloads', async () => {
    const { log, deps } = world();
    await deleteAccountAndClear(deps);
    expect(log).toEqual([
      `POST ${DELETE_ACCOUNT_URL} {"confirm":"delete"}`,
      'sign out',
      'list_grants {} pending=usr_1',
      'set_grant {"slug":"notes","capability":"camera","state":null} pending=usr_1',
      'set_grant {"slug":"maps","capability":"location","state":null} pending=usr_1',
      'clear_device {} pending=usr_1',
      'reload pending=null',
    ]);
  });

  it('changes nothing here when the maker refuses', async () => {
    const { log, deps, storage } = world({ deleteStatus: 500 });
    await expect(deleteAccountAndClear(deps)).rejects.toThrow('500');
    expect(log).toHaveLength(1);
    expect(storage.getItem(CLEAR_PENDING_KEY)).toBeNull();
    expect(deps.signOut).not.toHaveBeenCalled();
  });

  it('keeps the pending mark when clear_device fails, so the next start clears again', async () => {
    const { deps, storage } = world({ clearFails: true });
    storage.setItem(CLEAR_PENDING_KEY, 'usr_1');
    await clearDevice(deps);
    expect(storage.getItem(CLEAR_PENDING_KEY)).toBe('usr_1');
    expect(deps.reload).toHaveBeenCalledOnce();
  });
});
