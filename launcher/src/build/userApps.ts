import { fetchUserApps, type AuthorizedRequest } from '../api/maker';
import type { HostCall } from '../shell/fetch';

// The apps the signed-in person made: shown under My apps, handed to the shell (set_user_apps) so
// it can open them, their icons fetched by the shell (app_icon).

export type UserAppStatus = 'live' | 'draft' | 'building';

export interface UserApp {
  slug: string;
  name: string;
  category: 'app' | 'game';
  themeColor: string;
  status: UserAppStatus;
  // What the shell needs to open it; absent for apps that cannot open in the shell.
  shell: { device: string[]; presentation: unknown } | null;
}

const USER_SLUG = /^u-[a-z0-9-]{0,60}[a-z0-9]$/;
const MAX_APPS = 200;

function readShellPart(value: unknown): UserApp['shell'] {
  if (typeof value !== 'object' || value === null) return null;
  const { device, presentation } = value as Record<string, unknown>;
  return {
    device: Array.isArray(device) ? device.filter((item): item is string => typeof item === 'string') : [],
    presentation: typeof presentation === 'object' && presentation !== null ? presentation : null,
  };
}

export function readUserApps(list: unknown[]): UserApp[] {
  const apps: UserApp[] = [];
  for (const value of list.slice(0, MAX_APPS)) {
    if (typeof value !== 'object' || value === null) continue;
    const item = value as Record<string, unknown>;
    if (typeof item.slug !== 'string' || !USER_SLUG.test(item.slug)) continue;
    if (apps.some((app) => app.slug === item.slug)) continue;
    const status = item.status === 'live' || item.status === 'building' ? item.status : 'draft';
    apps.push({
      slug: item.slug,
      name: typeof item.name === 'string' && item.name.trim() !== '' ? item.name.trim() : item.slug,
      category: item.category === 'game' ? 'game' : 'app',
      themeColor: typeof item.themeColor === 'string' ? item.themeColor : '',
      status,
      shell: readShellPart(item.shell),
    });
  }
  return apps;
}

// The set_user_apps list: every app that can open in the shell.
export function shellUserApps(apps: readonly UserApp[]): object[] {
  return apps.flatMap((app) =>
    app.shell
      ? [
          {
            slug: app.slug,
            name: app.name,
            category: app.category,
            themeColor: app.themeColor,
            device: app.shell.device,
            presentation: app.shell.presentation,
          },
        ]
      : [],
  );
}

// The last list the API gave, per person: when the API cannot be reached, Home still shows a
// pinned app of their own and the shell can still open it.
export const USER_APPS_KEY = 'corvella:build:apps:v1';

function cacheKey(userId: string | null): string {
  return `${USER_APPS_KEY}:${userId ?? 'anon'}`;
}

export function cachedUserApps(storage: Storage | null, userId: string | null): UserApp[] | null {
  let list: unknown;
  try {
    list = JSON.parse(storage?.getItem(cacheKey(userId)) ?? 'null');
  } catch {
    return null;
  }
  return Array.isArray(list) ? readUserApps(list) : null;
}

function keepUserApps(storage: Storage | null, userId: string | null, apps: readonly UserApp[]): void {
  try {
    storage?.setItem(cacheKey(userId), JSON.stringify(apps));
  } catch {
    // Without the copy only an unreachable API hides them.
  }
}

export interface UserAppsPlace {
  storage: Storage | null;
  userId: string | null;
}

async function handToShell(call: HostCall, apps: readonly UserApp[]): Promise<void> {
  try {
    await call('set_user_apps', { apps: shellUserApps(apps) });
  } catch {
    // The shell keeps the set it had; the next load sends it again.
  }
}

export async function loadUserApps(
  request: AuthorizedRequest,
  call: HostCall,
  place: UserAppsPlace = { storage: null, userId: null },
): Promise<UserApp[]> {
  const apps = readUserApps(await fetchUserApps(request));
  keepUserApps(place.storage, place.userId, apps);
  await handToShell(call, apps);
  return apps;
}

// The cached list, handed to the shell as well, for when the API did not answer.
export async function fallBackToCachedUserApps(
  call: HostCall,
  place: UserAppsPlace,
): Promise<UserApp[] | null> {
  const apps = cachedUserApps(place.storage, place.userId);
  if (apps) await handToShell(call, apps);
  return apps;
}

export function bytesToBase64(bytes: readonly number[]): string {
  let text = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    text += String.fromCharCode(...bytes.slice(at, at + 0x8000));
  }
  return btoa(text);
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

// The icon of a live app as Base64 PNG, or null.
export async function userAppIcon(call: HostCall, slug: string): Promise<string | null> {
  let answer: unknown;
  try {
    answer = await call('app_icon', { slug });
  } catch {
    return null;
  }
  if (!Array.isArray(answer) || answer.length < PNG_SIGNATURE.length) return null;
  if (!answer.every((byte) => Number.isInteger(byte) && byte >= 0 && byte <= 255)) return null;
  if (PNG_SIGNATURE.some((byte, index) => answer[index] !== byte)) return null;
  return bytesToBase64(answer as number[]);
}
