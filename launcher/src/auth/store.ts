// What sign-in keeps between launcher starts. The DPoP key pair is made non-extractable and kept
// as a CryptoKey in IndexedDB, so its private half never exists outside the web engine; the
// tokens sit beside it, in the same record, since they are useless without it.

export interface Account {
  sub: string;
  name: string | null;
  email: string | null;
}

// A sign-in that was sent to the browser and whose callback has not been redeemed yet.
export interface PendingSignIn {
  state: string;
  codeVerifier: string;
  keyPair: CryptoKeyPair;
  startedAt: number;
}

export interface Session {
  accessToken: string;
  // Milliseconds since 1970; null when the token endpoint did not say.
  expiresAt: number | null;
  refreshToken: string | null;
  keyPair: CryptoKeyPair;
  account: Account | null;
}

export interface AuthStore {
  loadSession(): Promise<Session | null>;
  saveSession(session: Session): Promise<void>;
  clearSession(): Promise<void>;
  loadPending(): Promise<PendingSignIn | null>;
  savePending(pending: PendingSignIn): Promise<void>;
  clearPending(): Promise<void>;
}

type Key = 'session' | 'pending';

interface KeyValue {
  get(key: Key): Promise<unknown>;
  put(key: Key, value: unknown): Promise<void>;
  delete(key: Key): Promise<void>;
}

function storeOver(kv: KeyValue): AuthStore {
  return {
    loadSession: async () => ((await kv.get('session')) as Session | undefined) ?? null,
    saveSession: (session) => kv.put('session', session),
    clearSession: () => kv.delete('session'),
    loadPending: async () => ((await kv.get('pending')) as PendingSignIn | undefined) ?? null,
    savePending: (pending) => kv.put('pending', pending),
    clearPending: () => kv.delete('pending'),
  };
}

export function memoryAuthStore(): AuthStore {
  const values = new Map<Key, unknown>();
  return storeOver({
    get: async (key) => values.get(key),
    put: async (key, value) => {
      values.set(key, value);
    },
    delete: async (key) => {
      values.delete(key);
    },
  });
}

const DATABASE = 'corvella-home-auth';
const OBJECT_STORE = 'auth';

function settle<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function openDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  const request = factory.open(DATABASE, 1);
  request.onupgradeneeded = () => request.result.createObjectStore(OBJECT_STORE);
  return settle(request);
}

export function indexedDbAuthStore(factory: IDBFactory = indexedDB): AuthStore {
  let database: Promise<IDBDatabase> | null = null;
  const open = () => (database ??= openDatabase(factory));

  const run = async <T>(
    mode: IDBTransactionMode,
    work: (store: IDBObjectStore) => IDBRequest<T>,
  ) => {
    const db = await open();
    const transaction = db.transaction(OBJECT_STORE, mode);
    // A write counts only once its transaction has committed.
    const done = new Promise<void>((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
    });
    done.catch(() => {}); // the request's own failure is the one reported
    const result = await settle(work(transaction.objectStore(OBJECT_STORE)));
    await done;
    return result;
  };

  return storeOver({
    get: (key) => run('readonly', (store) => store.get(key)),
    put: async (key, value) => {
      await run('readwrite', (store) => store.put(value, key));
    },
    delete: async (key) => {
      await run('readwrite', (store) => store.delete(key));
    },
  });
}

// IndexedDB when the engine has it; otherwise sign-in still works, for this run only.
export function defaultAuthStore(): AuthStore {
  return typeof indexedDB === 'undefined' ? memoryAuthStore() : indexedDbAuthStore();
}
