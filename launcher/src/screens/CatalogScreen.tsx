import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { entriesOfKind, type EntryKind } from '../catalog/entries';
import { useFormat } from '../i18n/format';
import type { CatalogState } from '../catalog/source';
import { SkeletonTiles, TileGrid } from './AppTile';
import { RetryNotice, type Failure } from './FailureNotice';
import { fromEntry } from './launchable';

const MINUTE = 60_000;

// How old a copy is, as a person says it: a copy of a moment ago is still "a minute ago", never
// "now".
export function useCopyAge(): (fetchedAt: number) => string {
  const format = useFormat();
  return (fetchedAt) => format.relative(Math.min(fetchedAt, Date.now() - MINUTE));
}

// What failed of the catalogue at the API's latest answer, also while it is asked again: its
// failure, or the older copy shown, with how old it is.
export function useCatalogFailure(state: CatalogState): Failure | null {
  const { t } = useTranslation();
  const age = useCopyAge();
  if (!state.problem) return null;
  const reason = state.problem === 'shellUnknown' ? ` (${t('catalog.shellUnknown')})` : '';
  if (!state.catalog) return { text: `${t('catalog.failed')}${reason}`, testId: 'catalog-failed' };
  const shown =
    state.fetchedAt === null ? t('catalog.offlineOlder') : t('catalog.offlineFrom', { age: age(state.fetchedAt) });
  return { text: `${shown}${reason}`, testId: 'catalog-offline', tone: 'info' };
}

// The catalogue's state in one line: on its way (placeholders), failed, or shown from an older
// copy, with how old it is.
function CatalogStatus({ state }: { state: CatalogState }) {
  const { t } = useTranslation();
  const failure = useCatalogFailure(state);
  return (
    <>
      <RetryNotice failure={failure} />
      {!state.catalog && state.loading && <SkeletonTiles count={6} label={t('catalog.loading')} />}
    </>
  );
}

const TITLES = { app: 'tabs.apps', game: 'tabs.games', tool: 'tabs.tools' } as const;

// Apps, Games or Tools: one list of the catalogue.
export function CatalogScreen({ kind, state }: { kind: EntryKind; state: CatalogState }) {
  const { t } = useTranslation();
  const items = useMemo(
    () => (state.catalog ? entriesOfKind(state.catalog, kind).map(fromEntry) : []),
    [state.catalog, kind],
  );
  const title = t(TITLES[kind]);
  return (
    <section className="screen" aria-labelledby={`${kind}-title`}>
      <h1 className="screen__title" id={`${kind}-title`}>
        {title}
      </h1>
      <CatalogStatus state={state} />
      {state.catalog && items.length === 0 && <p className="screen__status">{t('catalog.empty')}</p>}
      {items.length > 0 && <TileGrid items={items} label={title} />}
    </section>
  );
}
