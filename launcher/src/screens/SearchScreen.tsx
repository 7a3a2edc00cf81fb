import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { Catalog } from '../catalog/entries';
import { buildSearchIndex, search } from '../catalog/search';
import { useActions } from './actions';
import { TileGrid } from './AppTile';
import { inNextFrame } from './frames';
import { fromEntry } from './launchable';

// More than a tall window shows of the one-line results list.
export const FIRST_RESULTS = 12;

const resultId = (slug: string) => `search-result-${slug}`;

interface SearchScreenProps {
  catalog: Catalog | null;
  // A new number whenever the person asked for search (a click or Enter on its tab, its keys):
  // the field takes the focus. 0 leaves the focus where it is, on the tab the arrows reached.
  focusRequest: number;
}

// A local search over the catalogue; arrows move through the results, Enter opens one.
export function SearchScreen({ catalog, focusRequest }: SearchScreenProps) {
  const { t } = useTranslation();
  const actions = useActions();
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const index = useMemo(() => buildSearchIndex(catalog?.entries ?? []), [catalog]);
  const results = useMemo(() => search(index, query).map(fromEntry), [index, query]);

  useEffect(() => {
    if (focusRequest === 0) return;
    field.current?.focus();
    field.current?.select();
  }, [focusRequest]);

  useEffect(() => setSelected(0), [results]);

  // The chosen result stays in view while the arrows move through a long list. Scrolled to in the
  // frame itself: asked for in the key's handler, it would lay the page out once more per keystroke.
  const chosen = results[selected]?.slug;
  useEffect(() => {
    if (!chosen) return;
    return inNextFrame(() =>
      document.getElementById(resultId(chosen))?.scrollIntoView?.({ block: 'nearest' }),
    );
  }, [chosen]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' && results.length > 0) {
      event.preventDefault();
      setSelected((at) => (at + 1) % results.length);
    } else if (event.key === 'ArrowUp' && results.length > 0) {
      event.preventDefault();
      setSelected((at) => (at - 1 + results.length) % results.length);
    } else if (event.key === 'Enter') {
      const item = results[selected];
      if (item) {
        event.preventDefault();
        actions.open(item);
      }
    } else if (event.key === 'Escape' && query !== '') {
      event.preventDefault();
      setQuery('');
    }
  };

  return (
    <section className="screen" aria-labelledby="search-title">
      <h1 className="screen__title" id="search-title">
        {t('tabs.search')}
      </h1>
      <input
        ref={field}
        className="search__field"
        type="search"
        aria-label={t('search.label')}
        aria-controls="search-results"
        placeholder={t('search.placeholder')}
        value={query}
        autoComplete="off"
        spellCheck={false}
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <p className="screen__hint">{t('search.hint')}</p>
      <p className="visually-hidden" role="status">
        {query.trim() ? t('search.results', { count: results.length }) : ''}
        {results[selected] ? ` · ${results[selected].name}` : ''}
      </p>
      {query.trim() !== '' && results.length === 0 && (
        <p className="screen__status">{t('search.none', { query: query.trim() })}</p>
      )}
      {/* A keystroke draws the results that fit on the screen in its own frame; the rest follow. */}
      <TileGrid
        items={results}
        label={t('search.label')}
        className="tiles tiles--list"
        id="search-results"
        selected={chosen ?? null}
        rowId={resultId}
        first={FIRST_RESULTS}
      />
    </section>
  );
}
