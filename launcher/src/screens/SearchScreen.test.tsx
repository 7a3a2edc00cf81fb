// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readCatalog } from '../catalog/entries';
import { buildSearchIndex, search } from '../catalog/search';
import { createI18n } from '../i18n';
import { ActionsContext, type LauncherActions } from './actions';
import { FIRST_RESULTS, SearchScreen } from './SearchScreen';

afterEach(cleanup);

// Rendering the rest of fifty tiles in jsdom takes a while on a busy machine.
const LATER = { timeout: 15_000 };

const WORDS = ['notes', 'weather', 'chess', 'timer', 'budget', 'recipes', 'maps', 'habits', 'sketch', 'music'];

// A full catalogue: a hundred apps whose names start with each word.
const CATALOG = readCatalog(
  JSON.stringify({
    entries: Array.from({ length: 1000 }, (_, at) => ({
      slug: `app-${at}`,
      name: `${WORDS[at % 10]} ${WORDS[(at * 7) % 10]} ${at}`,
      category: 'app',
      installable: 'standalone',
      description: `About ${WORDS[(at * 3) % 10]}.`,
    })),
  }),
)!;

function renderSearch() {
  const actions: LauncherActions = {
    open: vi.fn(),
    // Every tile asks once per render whether it is pinned.
    isPinned: vi.fn(() => false),
    canPin: true,
    togglePin: vi.fn(),
    addShortcut: vi.fn(),
    shortcutPlace: 'menu',
  };
  render(
    <I18nextProvider i18n={createI18n()}>
      <ActionsContext.Provider value={actions}>
        <SearchScreen catalog={CATALOG} focusRequest={0} />
      </ActionsContext.Provider>
    </I18nextProvider>,
  );
  const field = screen.getByRole('searchbox');
  const shown = () =>
    within(screen.getByRole('list', { name: 'Search the catalogue' }))
      .queryAllByRole('listitem')
      .map((item) => item.dataset.slug);
  const type = (query: string) => act(() => void fireEvent.change(field, { target: { value: query } }));
  return { actions, shown, type };
}

describe('search keystrokes over a thousand apps', () => {
  it('draw the best screenful at once and the rest of the results after', async () => {
    const { shown, type } = renderSearch();
    const ranked = search(buildSearchIndex(CATALOG.entries), 'chess').map((entry) => entry.slug);
    expect(ranked.length).toBeGreaterThan(FIRST_RESULTS);

    type('chess');
    expect(shown()).toEqual(ranked.slice(0, FIRST_RESULTS));
    await waitFor(() => expect(shown()).toEqual(ranked), LATER);

    // The next keystroke starts again from its own best screenful.
    const next = search(buildSearchIndex(CATALOG.entries), 'music').map((entry) => entry.slug);
    type('music');
    expect(shown()).toEqual(next.slice(0, FIRST_RESULTS));
    await waitFor(() => expect(shown()).toEqual(next), LATER);
  });

  it('leave the tiles of results that stay undrawn', async () => {
    const { actions, shown, type } = renderSearch();
    type('wea');
    await waitFor(() => expect(shown()).toHaveLength(50), LATER);
    const before = shown();
    vi.mocked(actions.isPinned).mockClear();

    type('weat');
    await waitFor(() => expect(shown()).toEqual(before), LATER);
    expect(actions.isPinned).not.toHaveBeenCalled();
  });
});
