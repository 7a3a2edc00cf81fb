// The build record `__CORVELLA_APP__`: what this build of the launcher is, defined by the boot
// script before anything else runs and frozen all the way down, so no later script can change it.

import { defineGlobalOnce } from './pageGlobals';

export interface AnalyticsProject {
  key: string;
  host: string;
}

export interface BuildRecord {
  slug: 'home';
  buildId: string;
  sdkVersion: string;
  apiOrigin: string;
  authOrigin: string;
  env: 'production';
  landingUrl: string;
  sw: boolean;
  // Language -> the path of that language's install gate script (browser only; none here).
  gate: Readonly<Record<string, string>>;
  // The product-analytics project; null builds a launcher that runs no analytics.
  analytics: Readonly<AnalyticsProject> | null;
  name: 'Corvella';
  embed: boolean;
  userApp: boolean;
  icon: string;
  notify: boolean;
}

// What the build decides; the rest of the record is the same for every build.
export interface BuildValues {
  buildId: string;
  apiOrigin: string;
  authOrigin: string;
  landingUrl: string;
  analytics: AnalyticsProject | null;
  icon: string;
}

export const BUILD_RECORD_GLOBAL = '__CORVELLA_APP__';

function deepFreeze<T>(value: T): T {
  if (typeof value === 'object' && value !== null) {
    for (const name of Object.getOwnPropertyNames(value)) deepFreeze((value as Record<string, unknown>)[name]);
    Object.freeze(value);
  }
  return value;
}

export function makeBuildRecord(values: BuildValues): BuildRecord {
  return deepFreeze<BuildRecord>({
    slug: 'home',
    buildId: values.buildId,
    sdkVersion: '1.0.0',
    apiOrigin: values.apiOrigin,
    authOrigin: values.authOrigin,
    env: 'production',
    landingUrl: values.landingUrl,
    sw: true,
    gate: {},
    analytics: values.analytics && values.analytics.key ? { ...values.analytics } : null,
    name: 'Corvella',
    embed: false,
    userApp: false,
    icon: values.icon,
    notify: true,
  });
}

// False when the page defined the name first: the record there is then not this build's.
export function defineBuildRecord(scope: object, record: BuildRecord): boolean {
  return defineGlobalOnce(scope, BUILD_RECORD_GLOBAL, record);
}

// The record the boot script defined, or null when this page has none (tests, a bare build).
export function buildRecordOf(scope: object = globalThis): BuildRecord | null {
  const record = (scope as Record<string, unknown>)[BUILD_RECORD_GLOBAL];
  if (typeof record !== 'object' || record === null || !Object.isFrozen(record)) return null;
  return (record as BuildRecord).slug === 'home' ? (record as BuildRecord) : null;
}
