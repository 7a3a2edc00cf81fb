import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { entriesOfKind, type EntryKind } from '../catalog/entries';
import type { CatalogState } from '../catalog/source';
import { TileGrid } from './AppTile';
import { fromEntry } from './launchable';

export function CatalogStatus({ state, onRetry }: { state: CatalogState; onRetry(): void }) {
  const { t } = useTranslation();
  if (!state.catalog && state.loading) {
    return (
      <p className="screen__status" role="status">
        {t('catalog.loading')}
      </p>
    );
  }
  if (!state.problem) return null;
  const text = state.problem === 'shellUnknown' ? t('catalog.shellUnknown') : t('catalog.failed');
  return (
    <div className={state.catalog ? 'notice' : 'notice notice--error'} role="alert">
      <p>{state.catalog ? `${t('catalog.offline')} (${text})` : text}</p>
      <button type="button" className="button button--quiet" onClick={onRetry}>
        {t('common.retry')}
      </button>
    </div>
  );
}

const TITLES = { app: 'tabs.apps', game: 'tabs.games', tool: 'tabs.tools' } as const;

// Apps, Games or Tools: one list of the catalogue.
export function CatalogScreen({
  kind,
  state,
  onRetry,
}: {
  kind: EntryKind;
  state: CatalogState;
  onRetry(): void;
}) {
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
      <CatalogStatus state={state} onRetry={onRetry} />
      {state.catalog && items.length === 0 && <p className="screen__status">{t('catalog.empty')}</p>}
      {items.length > 0 && <TileGrid items={items} label={title} />}
    </section>
  );
}
