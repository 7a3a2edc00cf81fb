// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createI18n } from '../i18n';
import { ActionsContext, PIN_WAITS_ID, type LauncherActions } from './actions';
import { AppIcon, gridStep, TileGrid } from './AppTile';
import type { Launchable } from './launchable';

afterEach(cleanup);

function app(slug: string, name: string): Launchable {
  return { slug, name, kind: 'app', userMade: false, description: '', icon: '', themeColor: '', iconPng: null, opens: 'here', runsOn: ['desktop'] };
}

const ITEMS = ['Notes', 'Weather', 'Chess', 'Timer', 'Budget'].map((name) => app(name.toLowerCase(), name));

function renderGrid(canPin = true, dir: 'ltr' | 'rtl' = 'ltr') {
  const actions: LauncherActions = {
    open: vi.fn(),
    isPinned: () => false,
    canPin,
    togglePin: vi.fn(),
    addShortcut: vi.fn(),
    shortcutPlace: 'menu',
  };
  render(
    <I18nextProvider i18n={createI18n()}>
      <div dir={dir}>
        <button type="button">before</button>
        <ActionsContext.Provider value={actions}>
          <TileGrid items={ITEMS} label="Apps" />
        </ActionsContext.Provider>
        <button type="button">after</button>
      </div>
    </I18nextProvider>,
  );
  return actions;
}

const opener = (name: string) => screen.getByRole('button', { name: new RegExp(`^${name}`) });

describe('a grid of tiles', () => {
  it.each([
    ['ArrowRight', 0, 1],
    ['ArrowLeft', 1, 0],
    ['ArrowLeft', 0, 0],
    ['ArrowDown', 1, 4],
    ['ArrowDown', 3, 6],
    ['ArrowUp', 4, 1],
    ['Home', 5, 0],
    ['End', 2, 6],
  ])('%s from tile %i goes to tile %i (7 tiles, 3 a row)', (key, from, to) => {
    expect(gridStep(key, from, 7, 3, false)).toBe(to);
  });

  it('swaps left and right in a right-to-left page and leaves other keys alone', () => {
    expect(gridStep('ArrowLeft', 2, 7, 3, true)).toBe(3);
    expect(gridStep('ArrowRight', 2, 7, 3, true)).toBe(1);
    expect(gridStep('Enter', 2, 7, 3, false)).toBeNull();
  });

  it('is one Tab stop, and the arrows move the focus between its tiles', async () => {
    const actions = renderGrid();
    await userEvent.click(screen.getByRole('button', { name: 'before' }));
    await userEvent.tab();
    expect(document.activeElement).toBe(opener('Notes'));
    await userEvent.tab();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'after' }));

    await userEvent.tab({ shift: true });
    await userEvent.keyboard('{ArrowRight}{ArrowRight}');
    expect(document.activeElement).toBe(opener('Chess'));
    await userEvent.keyboard('{End}');
    expect(document.activeElement).toBe(opener('Budget'));
    // Leaving and coming back returns to the tile last chosen.
    await userEvent.tab();
    await userEvent.tab({ shift: true });
    expect(document.activeElement).toBe(opener('Budget'));
    await userEvent.keyboard('{Enter}');
    expect(actions.open).toHaveBeenCalledWith(ITEMS[4]);
  });

  it.each([
    ['ltr', '{ArrowRight}', 'Weather'],
    ['rtl', '{ArrowLeft}', 'Weather'],
    ['rtl', '{ArrowLeft}{ArrowRight}', 'Notes'],
  ] as const)('in a %s page %s from the first tile goes to %s', async (dir, keys, name) => {
    renderGrid(true, dir);
    opener('Notes').focus();
    await userEvent.keyboard(keys);
    expect(document.activeElement).toBe(opener(name));
  });

  it('offers a tile’s actions in a menu on Shift+F10, and Escape goes back to the tile', async () => {
    const actions = renderGrid();
    opener('Weather').focus();
    fireEvent.keyDown(opener('Weather'), { key: 'F10', shiftKey: true });
    const menu = screen.getByRole('menu', { name: 'More for Weather' });
    expect(document.activeElement).toBe(within(menu).getByRole('menuitem', { name: 'Pin Weather' }));
    await userEvent.keyboard('{ArrowDown}');
    expect(document.activeElement).toBe(within(menu).getByRole('menuitem', { name: 'Add Weather to the menu' }));
    await userEvent.keyboard('{Enter}');
    expect(actions.addShortcut).toHaveBeenCalledWith(ITEMS[1]);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(opener('Weather'));

    fireEvent.keyDown(opener('Weather'), { key: 'ContextMenu' });
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(opener('Weather'));
  });

  it('keeps pinning waiting until the pins are known, and says why', async () => {
    const actions = renderGrid(false);
    const pin = screen.getAllByRole('button', { name: 'Pin Notes' })[0]!;
    expect(pin.getAttribute('aria-disabled')).toBe('true');
    expect(pin.getAttribute('aria-describedby')).toBe(PIN_WAITS_ID);
    expect(pin.getAttribute('title')).toBe('Pinning is possible once your pinned apps have loaded.');
    await userEvent.click(pin);
    opener('Notes').focus();
    fireEvent.keyDown(opener('Notes'), { key: 'ContextMenu' });
    await userEvent.click(screen.getByRole('menuitem', { name: 'Pin Notes' }));
    expect(actions.togglePin).not.toHaveBeenCalled();
  });

  it('starts the keyboard on the waiting item, where Enter does nothing', async () => {
    const actions = renderGrid(false);
    opener('Weather').focus();
    fireEvent.keyDown(opener('Weather'), { key: 'F10', shiftKey: true });
    const waiting = screen.getByRole('menuitem', { name: 'Pin Weather' });
    expect(document.activeElement).toBe(waiting);
    expect(waiting.getAttribute('aria-disabled')).toBe('true');
    const why = document.getElementById(waiting.getAttribute('aria-describedby')!);
    expect(why?.textContent).toBe('Pinning is possible once your pinned apps have loaded.');
    await userEvent.keyboard('{Enter}');
    await userEvent.keyboard(' ');
    expect(actions.togglePin).not.toHaveBeenCalled();
    expect(actions.addShortcut).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(waiting);
    // The next item is reached only by moving to it.
    await userEvent.keyboard('{ArrowDown}{Enter}');
    expect(actions.addShortcut).toHaveBeenCalledWith(ITEMS[1]);
  });

  it('draws an image icon and a letter icon at the same size when a list asks for a smaller one', () => {
    const { container } = render(
      <>
        <AppIcon item={{ ...ITEMS[0]!, icon: 'data:image/png;base64,AA==' }} size={40} />
        <AppIcon item={ITEMS[1]!} size={40} />
      </>,
    );
    const icons = [...container.querySelectorAll<HTMLElement>('.app-icon')];
    expect(icons.map((icon) => [icon.style.width, icon.style.height])).toEqual([
      ['40px', '40px'],
      ['40px', '40px'],
    ]);
  });
});
