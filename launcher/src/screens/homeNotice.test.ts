import { describe, expect, it } from 'vitest';
import type { Catalog } from '../catalog/entries';
import type { CatalogState } from '../catalog/source';
import { homeNotice, type HomeLists } from './homeNotice';

const SOME_CATALOG = { entries: [], collections: [], bySlug: new Map() } as unknown as Catalog;
const FRESH: CatalogState = { catalog: SOME_CATALOG, from: 'api', fetchedAt: 1000, loading: false, problem: null, answered: 1 };
const KEPT: CatalogState = { catalog: SOME_CATALOG, from: 'cache', fetchedAt: 500, loading: false, problem: 'failed', answered: 1 };
const NONE: CatalogState = { catalog: null, from: 'none', fetchedAt: null, loading: false, problem: 'failed', answered: 1 };
const COMING: CatalogState = { catalog: null, from: 'none', fetchedAt: null, loading: true, problem: null, answered: 0 };

const lists = (change: Partial<HomeLists>): HomeLists => ({
  catalog: FRESH,
  pinsStatus: 'known',
  pinsShown: 0,
  userAppsFailed: false,
  userAppsShown: 0,
  ...change,
});

describe('Home’s one notice', () => {
  it.each([
    ['nothing failed', lists({}), null],
    ['lists still on their way', lists({ catalog: COMING, pinsStatus: 'loading' }), null],
    ['only the catalogue', lists({ catalog: KEPT }), { kind: 'catalog' }],
    ['the catalogue asked again after failing', lists({ catalog: { ...NONE, loading: true } }), { kind: 'catalog' }],
    ['only the pins, a copy shown', lists({ pinsStatus: 'failed', pinsShown: 2 }), { kind: 'pins', tone: 'info' }],
    ['only the pins, none shown', lists({ pinsStatus: 'failed' }), { kind: 'pins', tone: 'error' }],
    ['only my apps, from last time', lists({ userAppsFailed: true, userAppsShown: 1 }), { kind: 'userApps', tone: 'info', fromCache: true }],
    ['pins and my apps', lists({ pinsStatus: 'failed', userAppsFailed: true }), { kind: 'lists', tone: 'info' }],
    [
      'all three, a kept catalogue',
      lists({ catalog: KEPT, pinsStatus: 'failed', userAppsFailed: true }),
      { kind: 'unreachable', tone: 'info', shown: true, shownFrom: 500 },
    ],
    [
      'all three, nothing kept',
      lists({ catalog: NONE, pinsStatus: 'failed', userAppsFailed: true }),
      { kind: 'unreachable', tone: 'error', shown: false, shownFrom: null },
    ],
    [
      'the catalogue and the pins, pins kept',
      lists({ catalog: NONE, pinsStatus: 'failed', pinsShown: 1 }),
      { kind: 'unreachable', tone: 'info', shown: true, shownFrom: null },
    ],
  ] as const)('%s', (_what, state, expected) => {
    expect(homeNotice(state)).toEqual(expected);
  });
});
