import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { entriesOfKind, type EntryKind } from '../catalog/entries';
import { useFormat } from '../i18n/format';
import type { CatalogState } from '../catalog/source';
import { SkeletonTiles, TileGrid } from './AppTile';
import { fromEntry } from './launchable';

// Something did not load: what, and a way to ask again for everything that failed.
export function FailureNotice({
  text,
  onRetry,
  testId,
  tone = 'error',
}: {
  text: string;
  onRetry(): void;
  testId?: string;
  tone?: 'error' | 'info';
}) {
  const { t } = useTranslation();
  return (
    <div className={tone === 'error' ? 'notice notice--error' : 'notice'} role="alert" data-testid={testId}>
      <p>{text}</p>
      <button type="button" className="button button--quiet button--small" onClick={onRetry}>
        {t('common.retry')}
      </button>
    </div>
  );
}

const MINUTE = 60_000;

// The catalogue's state in one line: on its way (placeholders), failed, or shown from an older
// copy, with how old it is.
export function CatalogStatus({
  state,
  onRetry,
  placeholders = true,
}: {
  state: CatalogState;
  onRetry(): void;
  placeholders?: boolean;
}) {
  const { t } = useTranslation();
  const format = useFormat();
  if (!state.catalog && state.loading) {
    return placeholders ? <SkeletonTiles count={6} label={t('catalog.loading')} /> : null;
  }
  if (!state.problem) return null;
  const reason = state.problem === 'shellUnknown' ? ` (${t('catalog.shellUnknown')})` : '';
  if (!state.catalog) {
    return <FailureNotice text={`${t('catalog.failed')}${reason}`} onRetry={onRetry} testId="catalog-failed" />;
  }
  const shown =
    state.fetchedAt === null
      ? t('catalog.offlineOlder')
      : // A copy of a moment ago is still "a minute ago", never "now".
        t('catalog.offlineFrom', { age: format.relative(Math.min(state.fetchedAt, Date.now() - MINUTE)) });
  return <FailureNotice text={`${shown}${reason}`} onRetry={onRetry} testId="catalog-offline" tone="info" />;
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
