import { SITE_ORIGIN } from '../auth/config';
import type { FetchFunction } from '../shell/fetch';
import type { ShellInfo } from '../shell/info';
import { isAppSlug } from '../catalog/entries';

// Every call the screens make to the maker's services, in one place. The launcher reaches them only
// through the shell's fetch; account calls carry the signed-in account's DPoP-bound token.

export const API_ORIGIN = `https://${__CORVELLA_API_HOST__}`;

export const CATALOG_URL = `${API_ORIGIN}/v1/catalog`;
export const PINS_URL = `${API_ORIGIN}/v1/me/pins`;
export const RECOMMENDATIONS_URL = `${API_ORIGIN}/v1/me/recommendations`;
export const USER_APPS_URL = `${API_ORIGIN}/v1/me/apps`;
export const SHELL_SCHEDULES_URL = `${API_ORIGIN}/v1/me/shell-schedules`;
export const PUSH_URL = `${API_ORIGIN}/v1/me/push`;
export const DELETE_ACCOUNT_URL = `${SITE_ORIGIN}/api/shell/delete-account`;

// Site pages the shell opens in the system browser (its allow list names exactly these).
export const SITE_PAGES = {
  account: `${SITE_ORIGIN}/account`,
  profile: `${SITE_ORIGIN}/account/profile`,
  builder: `${SITE_ORIGIN}/account/builder`,
  terms: `${SITE_ORIGIN}/terms`,
  privacy: `${SITE_ORIGIN}/privacy`,
} as const;

export const API_TIMEOUT_MS = 15_000;
// The shell refuses catalogue bodies above this size; no use fetching more.
const MAX_CATALOG_BYTES = 2_097_152;

// A request for the signed-in account; null when nobody is signed in.
export type AuthorizedRequest = (
  method: string,
  url: string,
  body?: string,
) => Promise<Response | null>;

export class ApiError extends Error {
  readonly status: number;
  constructor(status: number, what: string) {
    super(`${what} answered ${status}`);
    this.name = 'ApiError';
    this.status = status;
  }
}

export class SignedOutError extends Error {
  constructor() {
    super('nobody is signed in');
    this.name = 'SignedOutError';
  }
}

// The catalogue for this shell: the API picks what this version, platform and store can open.
export function catalogUrl(info: ShellInfo): string {
  const url = new URL(CATALOG_URL);
  url.searchParams.set('version', info.version);
  url.searchParams.set('platform', info.platform);
  url.searchParams.set('store', info.store);
  return url.href;
}

export async function fetchCatalogText(fetch: FetchFunction, info: ShellInfo): Promise<string> {
  const response = await fetch(catalogUrl(info), {
    headers: { accept: 'application/json' },
    signal: AbortSignal.timeout(API_TIMEOUT_MS),
  });
  if (response.status !== 200) throw new ApiError(response.status, 'the catalogue');
  const body = await response.text();
  if (body.length > MAX_CATALOG_BYTES) throw new ApiError(413, 'the catalogue');
  return body;
}

async function accountJson(
  request: AuthorizedRequest,
  method: string,
  url: string,
  what: string,
  body?: unknown,
): Promise<unknown> {
  const response = await request(method, url, body === undefined ? undefined : JSON.stringify(body));
  if (!response) throw new SignedOutError();
  if (!response.ok) throw new ApiError(response.status, what);
  if (response.status === 204) return null;
  const text = await response.text();
  return text === '' ? null : JSON.parse(text);
}

// A list of slugs, given as texts or as objects with a "slug"; unusable items are dropped.
export function readSlugList(value: unknown, limit = 200): string[] {
  if (!Array.isArray(value)) return [];
  const slugs: string[] = [];
  for (const item of value) {
    const slug = typeof item === 'object' && item !== null ? (item as { slug?: unknown }).slug : item;
    if (isAppSlug(slug) && !slugs.includes(slug)) slugs.push(slug);
    if (slugs.length === limit) break;
  }
  return slugs;
}

export async function fetchPins(request: AuthorizedRequest): Promise<string[]> {
  const answer = (await accountJson(request, 'GET', PINS_URL, 'the pins')) as { pins?: unknown };
  return readSlugList(answer?.pins);
}

// The list as the API kept it, or null when its answer holds none.
export async function savePins(request: AuthorizedRequest, pins: string[]): Promise<string[] | null> {
  const answer = (await accountJson(request, 'PUT', PINS_URL, 'the pins', { pins })) as {
    pins?: unknown;
  } | null;
  return Array.isArray(answer?.pins) ? readSlugList(answer.pins) : null;
}

export interface Recommendation {
  slug: string;
  reason: string | null;
}

export async function fetchRecommendations(request: AuthorizedRequest): Promise<Recommendation[]> {
  const answer = (await accountJson(request, 'GET', RECOMMENDATIONS_URL, 'the recommendations')) as {
    apps?: unknown;
  };
  return readRecommendations(answer?.apps);
}

export function readRecommendations(value: unknown): Recommendation[] {
  const slugs = readSlugList(value, 24);
  const items = Array.isArray(value) ? value : [];
  return slugs.map((slug) => {
    const item = items.find((candidate) => (candidate as { slug?: unknown })?.slug === slug) as
      | { reason?: unknown }
      | undefined;
    const reason = typeof item?.reason === 'string' && item.reason.trim() ? item.reason.trim() : null;
    return { slug, reason };
  });
}

export async function fetchUserApps(request: AuthorizedRequest): Promise<unknown[]> {
  const answer = (await accountJson(request, 'GET', USER_APPS_URL, 'your apps')) as {
    apps?: unknown;
  };
  return Array.isArray(answer?.apps) ? answer.apps : [];
}

export async function deleteAccount(request: AuthorizedRequest): Promise<void> {
  await accountJson(request, 'POST', DELETE_ACCOUNT_URL, 'the account deletion', {
    confirm: 'delete',
  });
}

// The reminder schedules of the account's apps, as the shell takes them (reminders_replace). An
// answer without a list fails: handing over nothing would empty the shell's reminders.
export async function fetchShellSchedules(request: AuthorizedRequest): Promise<unknown[]> {
  const answer = (await accountJson(request, 'GET', SHELL_SCHEDULES_URL, 'the reminders')) as {
    apps?: unknown;
  } | null;
  if (!Array.isArray(answer?.apps)) throw new ApiError(502, 'the reminders');
  return answer.apps;
}

export interface PushDevice {
  token: string;
  platform: string;
  environment?: string;
}

// This device's push token, on shells that have one.
export async function registerPushDevice(request: AuthorizedRequest, device: PushDevice): Promise<void> {
  await accountJson(request, 'PUT', PUSH_URL, 'the push registration', device);
}

// The service stops counting this device for push.
export async function forgetPushDevice(request: AuthorizedRequest): Promise<void> {
  await accountJson(request, 'DELETE', PUSH_URL, 'the push registration');
}
