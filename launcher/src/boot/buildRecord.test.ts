import { describe, expect, it } from 'vitest';
import { BUILD_RECORD_GLOBAL, buildRecordOf, defineBuildRecord, makeBuildRecord, type BuildValues } from './buildRecord';

const VALUES: BuildValues = {
  buildId: '0123456789abcdef',
  apiOrigin: 'https://api.corvella.app',
  authOrigin: 'https://corvella.app',
  landingUrl: 'https://corvella.app/',
  analytics: { key: 'phc_key', host: 'analytics.corvella.app' },
  icon: '/icons/icon-192-0123456789abcdef.png',
};

describe('the build record', () => {
  it('holds every member, the build\'s values and the fixed ones', () => {
    expect(makeBuildRecord(VALUES)).toEqual({
      slug: 'home',
      buildId: '0123456789abcdef',
      sdkVersion: '1.0.0',
      apiOrigin: 'https://api.corvella.app',
      authOrigin: 'https://corvella.app',
      env: 'production',
      landingUrl: 'https://corvella.app/',
      sw: true,
      gate: {},
      analytics: { key: 'phc_key', host: 'analytics.corvella.app' },
      name: 'Corvella',
      embed: false,
      userApp: false,
      icon: '/icons/icon-192-0123456789abcdef.png',
      notify: true,
    });
  });

  it('names no analytics project when the build has no key', () => {
    expect(makeBuildRecord({ ...VALUES, analytics: { key: '', host: 'a' } }).analytics).toBeNull();
    expect(makeBuildRecord({ ...VALUES, analytics: null }).analytics).toBeNull();
  });

  it('is frozen all the way down and owns its values', () => {
    const values = { ...VALUES, analytics: { ...VALUES.analytics! } };
    const record = makeBuildRecord(values);
    values.analytics.key = 'changed';
    expect(record.analytics!.key).toBe('phc_key');
    expect(Object.isFrozen(record)).toBe(true);
    expect(Object.isFrozen(record.analytics)).toBe(true);
    expect(Object.isFrozen(record.gate)).toBe(true);
  });

  it('is defined once, neither writable nor configurable', () => {
    const scope: Record<string, unknown> = {};
    const record = makeBuildRecord(VALUES);
    expect(defineBuildRecord(scope, record)).toBe(true);
    expect(defineBuildRecord(scope, makeBuildRecord({ ...VALUES, buildId: 'other' }))).toBe(false);
    expect(() => {
      'use strict';
      scope[BUILD_RECORD_GLOBAL] = {};
    }).toThrow(TypeError);
    expect(buildRecordOf(scope)).toBe(record);
  });

  it('reads only a frozen record of this launcher', () => {
    expect(buildRecordOf({})).toBeNull();
    expect(buildRecordOf({ [BUILD_RECORD_GLOBAL]: { slug: 'home' } })).toBeNull();
    expect(buildRecordOf({ [BUILD_RECORD_GLOBAL]: Object.freeze({ slug: 'other' }) })).toBeNull();
  });
});
