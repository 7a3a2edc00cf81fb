import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import type { Account } from '../auth/store';
import type { Catalog } from '../catalog/entries';
import type { PersonalState } from '../catalog/personal';
import type { CatalogState } from '../catalog/source';
import { LegalNotice } from '../legal/LegalNotice';
import { AppTile, TileGrid } from './AppTile';
import { CatalogStatus } from './CatalogScreen';
import { fromEntry, type Launchable } from './launchable';

interface HomeScreenProps {
  account: Account | null;
  catalog: CatalogState;
  personal: PersonalState;
  userApps: ReadonlyMap<string, Launchable>;
  onRetry(): void;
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

// Home: the pinned apps first, then the catalogue's collections and the recommendations.
export function HomeScreen({ account, catalog: state, personal, userApps, onRetry }: HomeScreenProps) {
  const { t } = useTranslation();
  const catalog = state.catalog;
  const pinned = useMemo(
    () =>
      personal.pins.flatMap((slug) => {
        const item = resolve(slug, catalog, userApps);
        return item ? [item] : [];
      }),
    [personal.pins, catalog, userApps],
  );
  const recommended = useMemo(
    () =>
      personal.recommended.flatMap(({ slug, reason }) => {
        const entry = catalog?.bySlug.get(slug);
        return entry && !personal.pins.includes(slug) ? [{ item: fromEntry(entry), reason }] : [];
      }),
    [personal.recommended, personal.pins, catalog],
  );
  const name = account?.name ?? null;

  return (
    <section className="screen" aria-labelledby="home-title">
      <h1 className="screen__title" id="home-title">
        {name ? t('home.greeting', { name }) : t('home.greetingPlain')}
      </h1>
      <CatalogStatus state={state} onRetry={onRetry} />
      <LegalNotice />
      <h2 className="screen__heading">{t('home.pinned')}</h2>
      {pinned.length > 0 ? (
        <TileGrid items={pinned} label={t('home.pinned')} />
      ) : (
        <p className="screen__status" data-testid="no-pins">
          {t('home.noPins')}
        </p>
      )}
      {catalog?.collections.map((collection) => (
        <div key={collection.id} className="collection">
          <h2 className="screen__heading">{collection.title}</h2>
          <TileGrid
            items={collection.slugs.flatMap((slug) => {
              const entry = catalog.bySlug.get(slug);
              return entry ? [fromEntry(entry)] : [];
            })}
            label={collection.title}
          />
        </div>
      ))}
      {recommended.length > 0 && (
        <>
          <h2 className="screen__heading">{t('home.recommended')}</h2>
          <ul className="tiles" aria-label={t('home.recommended')}>
            {recommended.map(({ item, reason }) => (
              <AppTile key={item.slug} item={item} note={reason} />
            ))}
          </ul>
        </>
      )}
    </section>
  );
}
