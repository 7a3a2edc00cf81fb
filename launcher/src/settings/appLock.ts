// App lock: a six-digit code asked before an app opens. Only a salted PBKDF2-SHA-256 digest of the
// code is kept, under "corvella:lock:" + slug.

export interface AppLockRecord {
  v: 1;
  salt: string;
  hash: string;
  iterations: number;
}

export const LOCK_KEY_PREFIX = 'corvella:lock:';
export const LOCK_ITERATIONS = 210_000;
const CODE = /^\d{6}$/;

export function isLockCode(code: string): boolean {
  return CODE.test(code);
}

function toBase64(bytes: Uint8Array): string {
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text);
}

function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i += 1) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

async function derive(code: string, salt: Uint8Array<ArrayBuffer>, iterations: number): Promise<Uint8Array> {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(code), 'PBKDF2', false, [
    'deriveBits',
  ]);
  const bits = await crypto.subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt, iterations },
    key,
    256,
  );
  return new Uint8Array(bits);
}

export async function makeLockRecord(
  code: string,
  iterations = LOCK_ITERATIONS,
): Promise<AppLockRecord> {
  const salt = crypto.getRandomValues(new Uint8Array(16));
  return { v: 1, salt: toBase64(salt), hash: toBase64(await derive(code, salt, iterations)), iterations };
}

export function readLockRecord(storage: Storage | null, slug: string): AppLockRecord | null {
  try {
    const value = JSON.parse(storage?.getItem(LOCK_KEY_PREFIX + slug) ?? 'null') as Partial<AppLockRecord> | null;
    if (
      value?.v === 1 &&
      typeof value.salt === 'string' &&
      typeof value.hash === 'string' &&
      Number.isInteger(value.iterations) &&
      (value.iterations as number) >= 1
    ) {
      return value as AppLockRecord;
    }
  } catch {
    // An unreadable record locks nothing.
  }
  return null;
}

export function lockedSlugs(storage: Storage | null): string[] {
  const slugs: string[] = [];
  try {
    for (let i = 0; i < (storage?.length ?? 0); i += 1) {
      const key = storage?.key(i);
      if (key?.startsWith(LOCK_KEY_PREFIX) && readLockRecord(storage, key.slice(LOCK_KEY_PREFIX.length))) {
        slugs.push(key.slice(LOCK_KEY_PREFIX.length));
      }
    }
  } catch {
    // A blocked storage holds no locks.
  }
  return slugs.sort();
}

export function keepLockRecord(storage: Storage | null, slug: string, record: AppLockRecord | null): void {
  if (record) storage?.setItem(LOCK_KEY_PREFIX + slug, JSON.stringify(record));
  else storage?.removeItem(LOCK_KEY_PREFIX + slug);
}

// Compares the whole digest so the time taken says nothing about how much of it matched.
export async function checkLockCode(record: AppLockRecord, code: string): Promise<boolean> {
  if (!isLockCode(code)) return false;
  const expected = fromBase64(record.hash);
  const actual = await derive(code, fromBase64(record.salt), record.iterations);
  if (expected.length !== actual.length) return false;
  let difference = 0;
  for (let i = 0; i < expected.length; i += 1) difference |= (expected[i] ?? 0) ^ (actual[i] ?? 0);
  return difference === 0;
}
