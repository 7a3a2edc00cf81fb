import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { entriesOfKind, type EntryKind } from '../catalog/entries';
import { useFormat } from '../i18n/format';
import type { CatalogState } from '../catalog/source';
import { SkeletonTiles, TileGrid } from './AppTile';
import type { NoticeTone } from './homeNotice';
import { fromEntry } from './launchable';

// Something did not load: what, and a way to ask again for everything that failed.
export function FailureNotice({
  text,
  onRetry,
  testId,
  textTestId,
  tone = 'error',
}: {
  text: string;
  onRetry(): void;
  testId?: string;
  // Names what the text is about, where the notice speaks for more than one list.
  textTestId?: string;
  tone?: NoticeTone;
}) {
  const { t } = useTranslation();
  return (
    <div
      className={tone === 'error' ? 'notice notice--error' : 'notice'}
      role={tone === 'error' ? 'alert' : 'status'}
      data-testid={testId}
    >
      <p data-testid={textTestId}>{text}</p>
      <button type="button" className="button button--quiet button--small" onClick={onRetry}>
        {t('common.retry')}
      </button>
    </div>
  );
}

const MINUTE = 60_000;

// How old a copy is, as a person says it: a copy of a moment ago is still "a minute ago", never
// "now".
export function useCopyAge(): (fetchedAt: number) => string {
  const format = useFormat();
  return (fetchedAt) => format.relative(Math.min(fetchedAt, Date.now() - MINUTE));
}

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
  const age = useCopyAge();
  if (!state.catalog && state.loading) {
    return placeholders ? <SkeletonTiles count={6} label={t('catalog.loading')} /> : null;
  }
  if (!state.problem) return null;
  const reason = state.problem === 'shellUnknown' ? ` (${t('catalog.shellUnknown')})` : '';
  if (!state.catalog) {
    return <FailureNotice text={`${t('catalog.failed')}${reason}`} onRetry={onRetry} testId="catalog-failed" />;
  }
  const shown =
    state.fetchedAt === null ? t('catalog.offlineOlder') : t('catalog.offlineFrom', { age: age(state.fetchedAt) });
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
