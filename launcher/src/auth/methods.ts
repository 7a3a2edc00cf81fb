import type { FetchFunction } from '../shell/fetch';
import { SIGN_IN_METHODS_URL } from './config';

// The ways the site offers to sign in ("Continue with email", a passkey, ...). The launcher only
// shows them; the chosen one travels to the site with the authorize request.

export interface SignInMethod {
  id: string;
  label: string;
}

export const SIGN_IN_METHODS_KEY = 'corvella:home:sign-in-methods:v1';
export const SIGN_IN_METHODS_TIMEOUT_MS = 8_000;

const MAX_METHODS = 8;
const MAX_LABEL_LENGTH = 80;
const METHOD_ID = /^[A-Za-z0-9_-]{1,64}$/;

// Keeps the methods that can be shown and sent; anything else in the answer is dropped.
export function readSignInMethods(value: unknown): SignInMethod[] {
  const list = (value as { methods?: unknown } | null)?.methods;
  if (!Array.isArray(list)) return [];
  const methods: SignInMethod[] = [];
  for (const item of list) {
    const { id, label } = (item ?? {}) as { id?: unknown; label?: unknown };
    if (typeof id !== 'string' || !METHOD_ID.test(id)) continue;
    if (typeof label !== 'string') continue;
    const text = label.trim();
    if (text === '' || text.length > MAX_LABEL_LENGTH) continue;
    if (methods.some((method) => method.id === id)) continue;
    methods.push({ id, label: text });
    if (methods.length === MAX_METHODS) break;
  }
  return methods;
}

export async function fetchSignInMethods(fetch: FetchFunction): Promise<SignInMethod[]> {
  const response = await fetch(SIGN_IN_METHODS_URL, {
    headers: { accept: 'application/json' },
    signal: AbortSignal.timeout(SIGN_IN_METHODS_TIMEOUT_MS),
  });
  if (!response.ok) throw new Error(`sign-in methods answered ${response.status}`);
  return readSignInMethods({ methods: (await response.json())?.methods });
}

export function cachedSignInMethods(storage: Storage | null): SignInMethod[] {
  try {
    const text = storage?.getItem(SIGN_IN_METHODS_KEY);
    return text ? readSignInMethods({ methods: JSON.parse(text) }) : [];
  } catch {
    return [];
  }
}

export function keepSignInMethods(storage: Storage | null, methods: SignInMethod[]): void {
  try {
    storage?.setItem(SIGN_IN_METHODS_KEY, JSON.stringify(methods));
  } catch {
    // A full or blocked storage only costs showing the methods a moment later next time.
  }
}
