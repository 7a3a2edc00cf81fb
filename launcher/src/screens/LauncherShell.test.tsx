// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { catalogText, ENTRIES, fakeWorld, renderLauncher } from './testSupport';

beforeEach(() => window.localStorage.clear());
afterEach(cleanup);

function tab(name: string) {
  return screen.getByRole('tab', { name });
}

describe('the catalogue', () => {
  it('shows the shell’s cached copy first, then the fresh one, which the shell keeps', async () => {
    let answer!: (text: string) => void;
    const world = fakeWorld({
      catalog_cached: () => catalogText([{ slug: 'old', name: 'Old App', category: 'app' }]),
    });
    world.api.set('/v1/catalog', () => new Promise<string>((resolve) => (answer = resolve)));
    renderLauncher(world);
    await userEvent.click(tab('Apps'));
    expect(await screen.findByText('Old App')).toBeTruthy();

    await act(async () => answer(catalogText(ENTRIES)));
    expect(await screen.findByText('Notes')).toBeTruthy();
    expect(screen.queryByText('Old App')).toBeNull();
    expect(world.commands('catalog_keep')).toEqual([
      { answer: { status: 200, etag: null, cacheControl: null, body: catalogText(ENTRIES) } },
    ]);
    const query = new URL(world.apiCalls.find((c) => c.url.includes('/v1/catalog'))!.url).searchParams;
    expect(Object.fromEntries(query)).toEqual({ version: '0.3.4', platform: 'linux', store: 'direct' });
  });

  it('ignores a cached text that is not JSON and waits for the API', async () => {
    const world = fakeWorld({ catalog_cached: () => 'not json {' });
    renderLauncher(world);
    await userEvent.click(tab('Games'));
    expect(await screen.findByText('Chess')).toBeTruthy();
  });

  it('says so when the shell does not say what it is', async () => {
    const world = fakeWorld({ shell_info: () => ({ platform: 'linux' }) });
    renderLauncher(world);
    expect(await screen.findByText(/the shell did not say what it is/)).toBeTruthy();
  });

  it('sorts apps, games and tools into their tabs; a tool opens as a tool', async () => {
    const world = fakeWorld();
    renderLauncher(world);
    await userEvent.click(tab('Tools'));
    const tools = await screen.findByRole('list', { name: 'Tools' });
    expect(within(tools).queryByText('Notes')).toBeNull();
    await userEvent.click(within(tools).getByRole('button', { name: /^Converter/ }));
    await waitFor(() => expect(world.commands('open_tool')).toEqual([{ slug: 'converter', name: 'Converter' }]));
    expect(world.commands('open_app')).toEqual([]);
  });
});

describe('opening an app', () => {
  it('opens with the hand-off path only while analytics runs and its window is closed', async () => {
    const world = fakeWorld({ list_apps: () => ['weather'] });
    world.services.handoff = { running: () => true, token: async () => 'v1.visitor.session.1' };
    renderLauncher(world);
    await userEvent.click(tab('Apps'));
    await userEvent.click(await screen.findByRole('button', { name: /^Notes/ }));
    await userEvent.click(screen.getByRole('button', { name: /^Weather/ }));
    await waitFor(() =>
      expect(world.commands('open_app')).toEqual([
        { slug: 'notes', path: '/?_cv=v1.visitor.session.1' },
        { slug: 'weather' },
      ]),
    );
  });

  it('pins through the API and shows the pin on Home', async () => {
    const world = fakeWorld();
    renderLauncher(world);
    expect(await screen.findByTestId('no-pins')).toBeTruthy();
    await userEvent.click(tab('Apps'));
    await userEvent.click(await screen.findByRole('button', { name: 'Pin Notes' }));
    await waitFor(() =>
      expect(world.apiCalls.filter((c) => c.method === 'PUT')).toEqual([
        expect.objectContaining({ body: '{"pins":["notes"]}' }),
      ]),
    );
    await userEvent.click(tab('Home'));
    expect(within(screen.getByRole('list', { name: 'Pinned' })).getByText('Notes')).toBeTruthy();
  });
});

describe('shortcuts', () => {
  it.each([
    [true, 'Notes is in the menu now.'],
    [false, 'Notes could not be added.'],
  ])('adds an app to the menu through pin_shortcut (placed: %s)', async (placed, text) => {
    const world = fakeWorld({ pin_shortcut: () => placed });
    renderLauncher(world);
    await userEvent.click(tab('Apps'));
    await userEvent.click(await screen.findByRole('button', { name: 'Add Notes to the menu' }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(world.commands('pin_shortcut')).toEqual([{ slug: 'notes', name: 'Notes' }]);
  });
});

describe('notices', () => {
  it('show at the bottom one at a time and stay behind when the tab changes', async () => {
    const world = fakeWorld({ pin_shortcut: () => true });
    renderLauncher(world);
    await userEvent.click(tab('Apps'));
    await userEvent.click(await screen.findByRole('button', { name: 'Add Notes to the menu' }));
    await userEvent.click(screen.getByRole('button', { name: 'Add Weather to the menu' }));
    await waitFor(() => expect(screen.getAllByTestId('toast')).toHaveLength(1));
    expect(screen.getByTestId('toast').textContent).toContain('Weather is in the menu now.');
    await userEvent.click(tab('Games'));
    expect(screen.queryByTestId('toast')).toBeNull();
  });
});

describe('search', () => {
  it.each([
    ['Ctrl+K', { key: 'k', ctrlKey: true }],
    ['Cmd+K', { key: 'K', metaKey: true }],
    ['/', { key: '/' }],
  ])('%s switches to Search and focuses the field', async (_name, keys) => {
    renderLauncher(fakeWorld());
    await screen.findByTestId('no-pins');
    fireEvent.keyDown(window, keys);
    const field = await screen.findByRole('searchbox', { name: 'Search the catalogue' });
    expect(document.activeElement).toBe(field);
    expect(tab('Search').getAttribute('aria-selected')).toBe('true');
  });

  it('leaves a "/" typed into a field alone', async () => {
    renderLauncher(fakeWorld());
    await userEvent.click(tab('You'));
    const code = await screen.findByRole('textbox', { name: 'Six-digit code' });
    code.focus();
    fireEvent.keyDown(code, { key: '/' });
    expect(tab('You').getAttribute('aria-selected')).toBe('true');
  });

  it('ranks as it types; arrows choose and Enter opens', async () => {
    const world = fakeWorld();
    renderLauncher(world);
    fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
    const field = await screen.findByRole('searchbox');
    await waitFor(() => expect(world.commands('catalog_keep')).toHaveLength(1));
    await userEvent.type(field, 'notes');
    const results = screen.getByRole('list', { name: 'Search the catalogue' });
    expect(within(results).getAllByRole('listitem').map((item) => item.dataset.slug)).toEqual([
      'notes',
      'pocket',
    ]);
    // Pocket Notes works on a phone only: Enter explains instead of opening a window.
    await userEvent.keyboard('{ArrowDown}{Enter}');
    expect((await screen.findByTestId('not-here')).textContent).toContain('Pocket Notes works on a phone');
    await userEvent.keyboard('{ArrowUp}{Enter}');
    await waitFor(() => expect(world.commands('open_app')).toEqual([{ slug: 'notes' }]));
    await userEvent.keyboard('{Escape}');
    expect((field as HTMLInputElement).value).toBe('');
  });
});

describe('the tab row by keyboard', () => {
  afterEach(() => document.documentElement.removeAttribute('dir'));

  // Right to left the next tab is the one on the left. Each press moves one tab, round the end.
  it.each([
    ['ltr', 'ArrowRight', 1],
    ['ltr', 'ArrowLeft', -1],
    ['rtl', 'ArrowLeft', 1],
    ['rtl', 'ArrowRight', -1],
  ] as const)('in a %s page, %s from the first tab reaches every tab with the focus on it', async (dir, key, step) => {
    document.documentElement.dir = dir;
    renderLauncher(fakeWorld());
    await screen.findByTestId('no-pins');
    const tabs = screen.getAllByRole('tab');
    tabs[0]!.focus();
    for (let press = 1; press <= tabs.length; press += 1) {
      await userEvent.keyboard(`{${key}}`);
      const reached = tabs[(press * step + tabs.length) % tabs.length]!;
      expect(document.activeElement).toBe(reached);
      expect(reached.getAttribute('aria-selected')).toBe('true');
    }
  });

  it('leaves the focus on the Search tab the arrows reached, and Enter then goes into the field', async () => {
    renderLauncher(fakeWorld());
    await screen.findByTestId('no-pins');
    tab('Tools').focus();
    await userEvent.click(tab('Tools'));
    await userEvent.keyboard('{ArrowRight}');
    const field = await screen.findByRole('searchbox', { name: 'Search the catalogue' });
    expect(document.activeElement).toBe(tab('Search'));
    await userEvent.keyboard('{Enter}');
    expect(document.activeElement).toBe(field);
  });

  it.each([
    ['a click on the Search tab', () => userEvent.click(tab('Search'))],
    ['a click on the Search tab it is on', async () => {
      await userEvent.click(tab('Search'));
      tab('Search').focus();
      await userEvent.click(tab('Search'));
    }],
    ['Ctrl+K on a tab', async () => {
      tab('Apps').focus();
      await userEvent.keyboard('{Control>}k{/Control}');
    }],
  ])('puts the focus into the search field after %s', async (_what, ask) => {
    renderLauncher(fakeWorld());
    await screen.findByTestId('no-pins');
    await ask();
    const field = await screen.findByRole('searchbox', { name: 'Search the catalogue' });
    await waitFor(() => expect(document.activeElement).toBe(field));
  });
});

describe('the shell’s tab event', () => {
  it.each([
    ['apps', 'Apps'],
    ['games', 'Games'],
    ['tools', 'Tools'],
    ['search', 'Search'],
    ['settings', 'You'],
    ['home', 'Home'],
  ])('detail %j selects %s', async (detail, name) => {
    renderLauncher(fakeWorld());
    await screen.findByTestId('no-pins');
    if (detail === 'home') await userEvent.click(tab('Apps'));
    act(() => {
      window.dispatchEvent(new CustomEvent('corvella:launcher-tab', { detail }));
    });
    expect(tab(name).getAttribute('aria-selected')).toBe('true');
  });

  it('ignores a detail it does not know', async () => {
    renderLauncher(fakeWorld());
    await screen.findByTestId('no-pins');
    act(() => {
      window.dispatchEvent(new CustomEvent('corvella:launcher-tab', { detail: 'build' }));
    });
    expect(tab('Home').getAttribute('aria-selected')).toBe('true');
  });
});

describe('the missed-link notice', () => {
  it('takes the link at start and explains an app that works on a phone', async () => {
    const world = fakeWorld({ take_missed_link: () => 'pocket' });
    renderLauncher(world);
    const notice = await screen.findByTestId('missed-link');
    expect(notice.textContent).toContain('Pocket Notes works on a phone');
    expect(world.commands('open_app')).toEqual([]);
    await userEvent.click(within(notice).getByRole('button', { name: 'Close' }));
    expect(screen.queryByTestId('missed-link')).toBeNull();
  });

  it('opens an app the catalogue says opens here', async () => {
    const world = fakeWorld({ take_missed_link: () => 'weather' });
    renderLauncher(world);
    await waitFor(() => expect(world.commands('open_app')).toEqual([{ slug: 'weather' }]));
    expect(screen.queryByTestId('missed-link')).toBeNull();
  });

  it.each([
    ['an app the catalogue does not know', 'ghost', 'not in the catalogue'],
    ['an app that needs a newer shell', 'fresh', 'needs a newer version of Corvella'],
  ])('explains %s', async (_what, slug, text) => {
    const world = fakeWorld({ take_missed_link: () => slug });
    world.api.set('/v1/catalog', () => catalogText([...ENTRIES, { slug: 'fresh', name: 'Fresh', opens: 'update' }]));
    renderLauncher(world);
    expect((await screen.findByTestId('missed-link')).textContent).toContain(text);
  });

  it('shows nothing for an empty text, and takes again on the "missed" tab event', async () => {
    let next: unknown = '';
    const world = fakeWorld({ take_missed_link: () => next });
    renderLauncher(world);
    await waitFor(() => expect(world.commands('take_missed_link')).toHaveLength(1));
    await waitFor(() => expect(world.commands('catalog_keep')).toHaveLength(1));
    expect(screen.queryByTestId('missed-link')).toBeNull();
    next = 'pocket';
    act(() => {
      window.dispatchEvent(new CustomEvent('corvella:launcher-tab', { detail: 'missed' }));
    });
    expect((await screen.findByTestId('missed-link')).textContent).toContain('Pocket Notes');
    expect(world.commands('take_missed_link')).toHaveLength(2);
  });
});

describe('my apps', () => {
  it('hands the apps to the shell, shows live ones with their icon, and opens them without a hand-off', async () => {
    const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 7];
    const world = fakeWorld({ app_icon: () => png, keep_icon: () => false });
    world.services.handoff = { running: () => true, token: async () => 'v1.a.b.c' };
    world.api.set('/v1/me/apps', () => ({
      apps: [
        { slug: 'u-timer', name: 'Timer', category: 'app', themeColor: '#112233', status: 'live', shell: { device: [], presentation: null } },
        { slug: 'u-sketch', name: 'Sketch', category: 'app', themeColor: '', status: 'draft' },
      ],
    }));
    renderLauncher(world);
    await waitFor(() =>
      expect(world.commands('set_user_apps')).toEqual([
        { apps: [{ slug: 'u-timer', name: 'Timer', category: 'app', themeColor: '#112233', device: [], presentation: null }] },
      ]),
    );
    await userEvent.click(tab('You'));
    const mine = await screen.findByRole('list', { name: 'My apps' });
    await waitFor(() => expect(world.commands('app_icon')).toEqual([{ slug: 'u-timer' }]));
    expect(within(mine).getByText('Draft, not live yet')).toBeTruthy();
    await waitFor(() => expect(mine.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,iVBORw0KGgoH'));
    await userEvent.click(within(mine).getByRole('button', { name: 'Open' }));
    await waitFor(() => expect(world.commands('open_app')).toEqual([{ slug: 'u-timer' }]));
    expect(world.commands('keep_icon')).toEqual([{ slug: 'u-timer', png: 'iVBORw0KGgoH' }]);
    expect(world.commands('list_apps')).toEqual([]);
  });
});

describe('a locked app', () => {
  it('opens only after its code', async () => {
    const { keepLockRecord, makeLockRecord } = await import('../settings/appLock');
    keepLockRecord(window.localStorage, 'notes', await makeLockRecord('246810', 1000));
    const world = fakeWorld();
    renderLauncher(world);
    await userEvent.click(tab('Apps'));
    await userEvent.click(await screen.findByRole('button', { name: /^Notes/ }));
    const prompt = screen.getByRole('dialog', { name: 'Notes is locked' });
    const field = within(prompt).getByRole('textbox');
    await userEvent.type(field, '111111{Enter}');
    expect(await within(prompt).findByText('That code is not right.')).toBeTruthy();
    await userEvent.type(field, '246810{Enter}');
    await waitFor(() => expect(world.commands('open_app')).toEqual([{ slug: 'notes' }]));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('a long catalogue', () => {
  it('shows a screenful at once and the rest right after', async () => {
    const world = fakeWorld();
    const many = Array.from({ length: 300 }, (_, at) => ({ slug: `app-${at}`, name: `App ${at}`, category: 'app' }));
    world.api.set('/v1/catalog', () => catalogText(many));
    renderLauncher(world);
    await userEvent.click(tab('Apps'));
    const list = await screen.findByRole('list', { name: 'Apps' });
    await waitFor(() => expect(within(list).getAllByRole('listitem')).toHaveLength(300), { timeout: 5000 });
  });
});
