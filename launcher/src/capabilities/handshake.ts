import { findCapability } from './registry';

// Reading the shell's handshake object (`__CORVELLA_SHELL__`, which the shell puts into app
// windows). The object comes from the page's world, so it is read once, member by member, into a
// frozen copy; a handshake that breaks a rule of its own is not used at all, a capability entry
// that breaks one is dropped.

export const SHELL_PLATFORMS = ['ios', 'android', 'macos', 'windows', 'linux'] as const;
export const STORE_CHANNELS = ['appstore', 'play', 'direct'] as const;
export const CAPABILITY_STATES = [
  'ready',
  'needs_permission',
  'download',
  'denied',
  'unsupported_device',
  'unsupported_platform',
  'refused_by_store',
  'disabled',
  'needs_update',
] as const;

export type ShellPlatformWord = (typeof SHELL_PLATFORMS)[number];
export type StoreChannelWord = (typeof STORE_CHANNELS)[number];
export type CapabilityStateWord = (typeof CAPABILITY_STATES)[number];

// More capability members than this make the whole handshake unusable.
export const MAX_HANDSHAKE_CAPABILITIES = 128;

export interface HandshakeCapability {
  version: number;
  state: CapabilityStateWord;
}

export interface ShellHandshake {
  version: string;
  protocol: number;
  platform: ShellPlatformWord;
  store: StoreChannelWord;
  // Only ids the registry knows, with a usable version and state.
  capabilities: Readonly<Record<string, HandshakeCapability>>;
  // The app account's storage key, null when no app account is signed in; absent when the shell
  // did not say or said something else.
  account?: string | null;
}

// Three numbers, each 0 or 1 to 4 digits without a leading zero.
const VERSION = /^(?:0|[1-9]\d{0,3})\.(?:0|[1-9]\d{0,3})\.(?:0|[1-9]\d{0,3})$/;
const ACCOUNT_KEY = /^[0-9a-f]{64}$/;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isWholeAtLeastOne(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 1;
}

function oneOf<T extends string>(words: readonly T[], value: unknown): value is T {
  return typeof value === 'string' && (words as readonly string[]).includes(value);
}

function readCapability(value: unknown): HandshakeCapability | null {
  if (!isPlainObject(value)) return null;
  const { version, state } = value;
  if (!isWholeAtLeastOne(version) || !oneOf(CAPABILITY_STATES, state)) return null;
  return Object.freeze({ version, state });
}

// The members that decide whether the handshake is usable at all, each read once: its own words,
// and the capability table's ids (missing or non-object capabilities read as none; a table too
// large makes the handshake unusable before its entries are looked at).
function readOwnMembers(value: unknown) {
  if (!isPlainObject(value)) return null;
  const { version, protocol, platform, store } = value;
  if (typeof version !== 'string' || !VERSION.test(version)) return null;
  if (!isWholeAtLeastOne(protocol)) return null;
  if (!oneOf(SHELL_PLATFORMS, platform) || !oneOf(STORE_CHANNELS, store)) return null;
  const { capabilities } = value;
  const table = isPlainObject(capabilities) ? capabilities : {};
  const ids = Object.keys(table);
  if (ids.length > MAX_HANDSHAKE_CAPABILITIES) return null;
  return { version, protocol, platform, store, table, ids };
}

function readCapabilities(table: Record<string, unknown>, ids: readonly string[]): Record<string, HandshakeCapability> {
  const capabilities: Record<string, HandshakeCapability> = Object.create(null);
  for (const id of ids) {
    if (!findCapability(id)) continue;
    const entry = readCapability(table[id]);
    if (entry) capabilities[id] = entry;
  }
  return capabilities;
}

function readUnchecked(value: unknown): ShellHandshake | null {
  const own = readOwnMembers(value);
  if (!own) return null;
  const { table, ids, ...words } = own;
  const handshake: ShellHandshake = { ...words, capabilities: Object.freeze(readCapabilities(table, ids)) };
  const { account } = value as Record<string, unknown>;
  if (account === null || (typeof account === 'string' && ACCOUNT_KEY.test(account))) {
    handshake.account = account;
  }
  return Object.freeze(handshake);
}

// The handshake, or null when there is none or it is not usable. Never throws: a page may hand in
// anything, getters and proxies included.
export function readShellHandshake(value: unknown): ShellHandshake | null {
  try {
    return readUnchecked(value);
  } catch {
    return null;
  }
}

// Whether the value is a usable handshake, as readShellHandshake finds it, without reading its
// capability entries or account: the boot script asks only this, and so carries no capability
// registry. (A getter that throws in one of those unread members fails only readShellHandshake.)
export function isUsableHandshake(value: unknown): boolean {
  try {
    return readOwnMembers(value) !== null;
  } catch {
    return false;
  }
}
