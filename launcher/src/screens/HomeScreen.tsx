import { useMemo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { Account } from '../auth/store';
import type { Catalog } from '../catalog/entries';
import type { PersonalState } from '../catalog/personal';
import type { CatalogState } from '../catalog/source';
import { LegalNotice } from '../legal/LegalNotice';
import { SkeletonTiles, TileGrid } from './AppTile';
import type { UserAppsState } from './BuildScreen';
import { useCatalogFailure, useCopyAge } from './CatalogScreen';
import { RetryNotice, type Failure } from './FailureNotice';
import { homeNotice, type HomeNotice } from './homeNotice';
import { fromEntry, type Launchable } from './launchable';

interface HomeScreenProps {
  account: Account | null;
  catalog: CatalogState;
  personal: PersonalState;
  userApps: UserAppsState;
  // The one-time offer of start at login, when it is due.
  offer?: ReactNode;
}

function resolve(
  slug: string,
  catalog: Catalog | null,
  userApps: ReadonlyMap<string, Launchable>,
): Launchable | null {
  const entry = catalog?.bySlug.get(slug);
  if (entry) return fromEntry(entry);
  return userApps.get(slug) ?? null;
}

// The pinned apps as far as they are known: their tiles, placeholders while the account's list or
// the catalogue is on its way, the empty list's hint, or, with nothing to show of a list that
// failed (or of apps the catalogue that failed would name), where they will come. (The failure
// itself is told by Home's notice.)
function PinnedSection({
  state,
  pinned,
  catalogComing,
  catalogShown,
}: {
  state: PersonalState;
  pinned: Launchable[];
  catalogComing: boolean;
  catalogShown: boolean;
}) {
  const { t } = useTranslation();
  const waiting = state.pinsStatus === 'loading' || (catalogComing && state.pins.length > 0);
  const empty = pinned.length === 0 && !waiting;
  const knownEmpty = state.pinsStatus === 'known' && (state.pins.length === 0 || catalogShown);
  return (
    <section aria-labelledby="pinned-title" aria-busy={waiting}>
      <h2 className="screen__heading" id="pinned-title">
        {t('home.pinned')}
      </h2>
      {pinned.length > 0 && state.pinsStatus === 'loading' && (
        <p className="screen__status" role="status" data-testid="pins-loading">
          {t('home.pinsLoading')}
        </p>
      )}
      {pinned.length > 0 && <TileGrid items={pinned} label={t('home.pinned')} />}
      {pinned.length === 0 && waiting && (
        <SkeletonTiles testId="pins-loading" count={Math.min(Math.max(state.pins.length, 2), 8)} label={t('home.pinsLoading')} />
      )}
      {empty && knownEmpty && (
        <p className="screen__status" data-testid="no-pins">
          {t('home.noPins')}
        </p>
      )}
      {empty && !knownEmpty && (
        <p className="screen__status" data-testid="pins-later">
          {t('home.pinsLater')}
        </p>
      )}
    </section>
  );
}

// Home's one notice about its lists, with one "Try again" for every list that failed. Its test
// hooks name the lists it speaks for.
function useListsFailure(
  notice: HomeNotice | null,
  catalog: CatalogState,
  pinsFailed: boolean,
): Failure | null {
  const { t } = useTranslation();
  const age = useCopyAge();
  const catalogFailure = useCatalogFailure(catalog);
  switch (notice?.kind) {
    case undefined:
      return null;
    case 'catalog':
      return catalogFailure;
    case 'pins':
      return { text: t('home.pinsFailed'), testId: 'pins-failed', tone: notice.tone };
    case 'userApps':
      return {
        text: t(notice.fromCache ? 'build.failedCached' : 'build.failed'),
        testId: 'user-apps-failed',
        tone: notice.tone,
      };
    case 'lists':
      return { text: t('home.listsFailed'), testId: 'pins-failed', tone: notice.tone };
    case 'unreachable': {
      const text =
        notice.shownFrom !== null
          ? t('reach.from', { age: age(notice.shownFrom) })
          : t(notice.shown ? 'reach.older' : 'reach.none');
      return {
        text,
        testId: pinsFailed ? 'pins-failed' : 'user-apps-failed',
        textTestId: catalog.catalog ? 'catalog-offline' : 'catalog-failed',
        tone: notice.tone,
      };
    }
  }
}

// Home: the pinned apps first, then the catalogue's collections and the recommendations.
export function HomeScreen({ account, catalog: state, personal, userApps, offer }: HomeScreenProps) {
  const { t } = useTranslation();
  const catalog = state.catalog;
  const pinned = useMemo(
    () =>
      personal.pins.flatMap((slug) => {
        const item = resolve(slug, catalog, userApps.icons);
        return item ? [item] : [];
      }),
    [personal.pins, catalog, userApps.icons],
  );
  const recommended = useMemo(() => {
    const items: Launchable[] = [];
    const notes = new Map<string, string>();
    for (const { slug, reason } of personal.recommended) {
      const entry = catalog?.bySlug.get(slug);
      if (!entry || personal.pins.includes(slug)) continue;
      items.push(fromEntry(entry));
      if (reason) notes.set(slug, reason);
    }
    return { items, notes };
  }, [personal.recommended, personal.pins, catalog]);
  const name = account?.name ?? null;
  const catalogComing = !catalog && state.loading;
  const notice = homeNotice({
    catalog: state,
    pinsStatus: personal.pinsStatus,
    pinsShown: pinned.length,
    userAppsFailed: userApps.failed,
    userAppsShown: userApps.fromCache ? userApps.apps.length : 0,
  });
  const failure = useListsFailure(notice, state, personal.pinsStatus === 'failed');

  return (
    <section className="screen" aria-labelledby="home-title">
      <h1 className="screen__title" id="home-title">
        {name ? t('home.greeting', { name }) : t('home.greetingPlain')}
      </h1>
      <RetryNotice failure={failure} />
      <LegalNotice />
      <PinnedSection state={personal} pinned={pinned} catalogComing={catalogComing} catalogShown={catalog !== null} />
      {offer}
      {catalog?.collections.map((collection) => (
        <section key={collection.id} className="collection" aria-label={collection.title}>
          <h2 className="screen__heading">{collection.title}</h2>
          <TileGrid
            items={collection.slugs.flatMap((slug) => {
              const entry = catalog.bySlug.get(slug);
              return entry ? [fromEntry(entry)] : [];
            })}
            label={collection.title}
          />
        </section>
      ))}
      {recommended.items.length > 0 && (
        <section aria-labelledby="recommended-title">
          <h2 className="screen__heading" id="recommended-title">
            {t('home.recommended')}
          </h2>
          <TileGrid items={recommended.items} label={t('home.recommended')} notes={recommended.notes} />
        </section>
      )}
    </section>
  );
}
