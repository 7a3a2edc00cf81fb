import type { AccountState, LauncherSession } from '../loops/session';

// Which account owns the web SDK's default database on this device: the first account that signs
// in here, which also takes over what a guest (nobody signed in) kept there before it. Another
// account that signs in later keeps its data apart. Deleting the owner's account frees the
// default database for whoever comes next.

export const FIRST_ACCOUNT_KEY = 'corvella:account:first';
export const GUEST_KEY = 'corvella:account:guest';

function read(storage: Storage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function write(storage: Storage | null, key: string, value: string | null): void {
  try {
    if (value === null) storage?.removeItem(key);
    else storage?.setItem(key, value);
  } catch {
    // Noted again at the next account change or start.
  }
}

// The account that owns the default database, or null while none has signed in here.
export function defaultDatabaseOwner(storage: Storage | null): string | null {
  return read(storage, FIRST_ACCOUNT_KEY) || null;
}

// Whether the default database belongs to this account (null: nobody signed in).
export function ownsDefaultDatabase(storage: Storage | null, user: string | null): boolean {
  const owner = defaultDatabaseOwner(storage);
  return owner === null ? true : owner === user;
}

export function noteAccount(storage: Storage | null, state: AccountState): void {
  if (!state.ready) return;
  const owner = defaultDatabaseOwner(storage);
  if (!state.signedIn) {
    if (owner === null) write(storage, GUEST_KEY, '1');
    return;
  }
  if (owner !== null || !state.user) return;
  write(storage, FIRST_ACCOUNT_KEY, state.user);
  // The guest's data is the first account's now.
  write(storage, GUEST_KEY, null);
}

// After the owner's account was deleted on this device.
export function forgetOwner(storage: Storage | null, deletedUser: string): void {
  if (defaultDatabaseOwner(storage) !== deletedUser) return;
  write(storage, FIRST_ACCOUNT_KEY, null);
  write(storage, GUEST_KEY, null);
}

export function watchAccountOwnership(session: LauncherSession, storage: Storage | null): () => void {
  noteAccount(storage, session.account());
  return session.subscribe(() => noteAccount(storage, session.account()));
}
