import { describe, expect, it } from 'vitest';
import { memoryStorage } from '../loops/testKit';
import type { AccountState } from '../loops/session';
import {
  FIRST_ACCOUNT_KEY,
  GUEST_KEY,
  forgetOwner,
  noteAccount,
  ownsDefaultDatabase,
} from './ownership';

const loading: AccountState = { ready: false, signedIn: false, user: null, label: null };
const out: AccountState = { ready: true, signedIn: false, user: null, label: null };
const as = (user: string | null): AccountState => ({ ready: true, signedIn: true, user, label: null });

describe('the default database owner', () => {
  // [case, states seen in order, first account, guest mark]
  it.each<[string, AccountState[], string | null, string | null]>([
    ['nothing known yet', [loading], null, null],
    ['a guest only', [out], null, '1'],
    ['a first sign-in', [as('ada')], 'ada', null],
    ['a guest, then the first account takes over', [out, as('ada')], 'ada', null],
    ['a second account does not take over', [as('ada'), out, as('bob')], 'ada', null],
    ['signed out after the first account: no guest', [as('ada'), out], 'ada', null],
    ['signed in before the account service said who', [as(null)], null, null],
  ])('%s', (_name, states, first, guest) => {
    const storage = memoryStorage();
    for (const state of states) noteAccount(storage, state);
    expect(storage.getItem(FIRST_ACCOUNT_KEY)).toBe(first);
    expect(storage.getItem(GUEST_KEY)).toBe(guest);
  });

  it('belongs to the first account, or to anyone before it', () => {
    const storage = memoryStorage();
    expect(ownsDefaultDatabase(storage, null)).toBe(true);
    noteAccount(storage, as('ada'));
    expect(ownsDefaultDatabase(storage, 'ada')).toBe(true);
    expect(ownsDefaultDatabase(storage, 'bob')).toBe(false);
  });

  it('is free again once its account was deleted here, not another', () => {
    const storage = memoryStorage();
    noteAccount(storage, as('ada'));
    forgetOwner(storage, 'bob');
    expect(storage.getItem(FIRST_ACCOUNT_KEY)).toBe('ada');
    forgetOwner(storage, 'ada');
    expect(storage.getItem(FIRST_ACCOUNT_KEY)).toBeNull();
  });
});
