// @vitest-environment jsdom
// A catalogue of 1000 entries: from the cached text to the list on screen, and one search
// keystroke (the search itself, and the keystroke through the search screen). Run with
// `npm run bench`; a keystroke is meant to be answered within one frame (16 ms).
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { bench, describe } from 'vitest';
import { readCatalog } from '../src/catalog/entries';
import { buildSearchIndex, search } from '../src/catalog/search';
import type { CatalogState } from '../src/catalog/source';
import { createI18n } from '../src/i18n';
import { ActionsContext, type LauncherActions } from '../src/screens/actions';
import { CatalogScreen } from '../src/screens/CatalogScreen';
import { SearchScreen } from '../src/screens/SearchScreen';

const WORDS = ['notes', 'weather', 'chess', 'timer', 'budget', 'recipes', 'maps', 'habits', 'sketch', 'music'];

function catalogueText(count: number): string {
  const entries = Array.from({ length: count }, (_, at) => ({
    slug: `app-${at}`,
    name: `${WORDS[at % WORDS.length]} ${WORDS[(at * 7) % WORDS.length]} ${at}`,
    category: at % 5 === 0 ? 'game' : 'app',
    installable: at % 11 === 0 ? 'web' : 'standalone',
    icon: `https://app-${at}.corvella.page/icon-192.png`,
    themeColor: '#3f5bd8',
    description: `A small app about ${WORDS[(at * 3) % WORDS.length]} and ${WORDS[(at * 5) % WORDS.length]}.`,
    tags: [WORDS[(at * 9) % WORDS.length]],
    device: [],
  }));
  return JSON.stringify({ entries, collections: [] });
}

const TEXT = catalogueText(1000);
const CATALOG = readCatalog(TEXT)!;
const INDEX = buildSearchIndex(CATALOG.entries);
const i18n = createI18n();
const actions: LauncherActions = {
  open: () => {},
  isPinned: () => false,
  canPin: true,
  togglePin: () => {},
  addShortcut: () => {},
  shortcutPlace: 'menu',
};

function wrap(children: React.ReactNode) {
  return (
    <I18nextProvider i18n={i18n}>
      <ActionsContext.Provider value={actions}>{children}</ActionsContext.Provider>
    </I18nextProvider>
  );
}

describe('1000-entry catalogue', () => {
  bench('cached text to the Apps list on screen', () => {
    const catalog = readCatalog(TEXT)!;
    const state: CatalogState = { catalog, from: 'cache', fetchedAt: null, loading: false, problem: null };
    render(wrap(<CatalogScreen kind="app" state={state} onRetry={() => {}} />));
    cleanup();
  });

  bench('search: one keystroke, ranking only', () => {
    search(INDEX, 'wea');
  });

  let typed = 0;
  bench(
    'search: one keystroke through the search screen',
    () => {
      typed += 1;
      const field = screen.getByRole('searchbox');
      act(() => {
        fireEvent.change(field, { target: { value: typed % 2 ? 'wea' : 'we' } });
      });
    },
    {
      setup: () => {
        cleanup();
        render(wrap(<SearchScreen catalog={CATALOG} focusRequest={0} />));
      },
      teardown: () => cleanup(),
    },
  );
});
