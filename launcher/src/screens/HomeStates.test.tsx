// @vitest-environment jsdom
import { act, cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { json } from '../loops/testKit';
import { LOADED_SHOWN_MS } from './FailureNotice';
import { catalogText, ENTRIES, fakeWorld, renderLauncher, type FakeWorld } from './testSupport';

beforeEach(() => window.localStorage.clear());
afterEach(cleanup);

const CACHED_PINS_KEY = 'corvella:home:pins:v1:usr_1';

function tab(name: string) {
  return screen.getByRole('tab', { name });
}

// The account's pins as the service keeps them: GET answers the list, PUT replaces it whole.
function pinService(world: FakeWorld, pins: string[]) {
  const service = { pins: [...pins], puts: [] as string[][], gets: 0 };
  world.api.set('/v1/me/pins', (method, body) => {
    if (method === 'PUT') {
      service.pins = (JSON.parse(body ?? '{}') as { pins: string[] }).pins;
      service.puts.push(service.pins);
    } else {
      service.gets += 1;
    }
    return { pins: service.pins.map((slug) => ({ slug, pinnedAt: 1 })) };
  });
  return service;
}

function pinButton(name: string) {
  return screen.getByRole('button', { name: `Pin ${name}` });
}

describe('pinning before the account’s pins are known', () => {
  it('waits for a slow list, then adds to the whole list', async () => {
    window.localStorage.setItem(CACHED_PINS_KEY, JSON.stringify(['weather']));
    const world = fakeWorld();
    const service = pinService(world, ['weather', 'chess', 'converter', 'pocket']);
    let release!: () => void;
    const slow = new Promise<void>((resolve) => (release = resolve));
    const answer = world.api.get('/v1/me/pins')!;
    world.api.set('/v1/me/pins', async (method, body) => {
      if (method === 'GET') await slow;
      return answer(method, body);
    });
    renderLauncher(world);
    await userEvent.click(tab('Apps'));
    const pin = await waitFor(() => pinButton('Notes'));
    expect(pin.getAttribute('aria-disabled')).toBe('true');
    await userEvent.click(pin);
    expect(service.puts).toEqual([]);

    await act(async () => release());
    await waitFor(() => expect(pinButton('Notes').getAttribute('aria-disabled')).toBe('false'));
    await userEvent.click(pinButton('Notes'));
    await waitFor(() => expect(service.puts).toEqual([['weather', 'chess', 'converter', 'pocket', 'notes']]));
  });

  it('shows a failed list with its own retry and pins only after it came', async () => {
    window.localStorage.setItem(CACHED_PINS_KEY, JSON.stringify(['weather']));
    const world = fakeWorld();
    const service = pinService(world, ['weather', 'chess', 'converter', 'pocket']);
    const answer = world.api.get('/v1/me/pins')!;
    let down = true;
    world.api.set('/v1/me/pins', (method, body) =>
      down && method === 'GET' ? json({ error: 'unavailable' }, 503) : answer(method, body),
    );
    renderLauncher(world);
    const failed = await screen.findByTestId('pins-failed');
    expect(failed.textContent).toContain('Your pinned apps could not be loaded');
    expect(screen.queryByTestId('no-pins')).toBeNull();
    // The copy on this computer is still shown, but it is not what gets saved.
    expect(within(screen.getByRole('list', { name: 'Pinned' })).getByText('Weather')).toBeTruthy();

    await userEvent.click(tab('Apps'));
    await userEvent.click(await waitFor(() => pinButton('Notes')));
    expect(service.puts).toEqual([]);

    down = false;
    await userEvent.click(tab('Home'));
    await userEvent.click(within(screen.getByTestId('pins-failed')).getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(screen.queryByTestId('pins-failed')).toBeNull());
    expect(within(screen.getByRole('list', { name: 'Pinned' })).getByText('Converter')).toBeTruthy();
    await userEvent.click(tab('Apps'));
    await userEvent.click(pinButton('Notes'));
    await waitFor(() => expect(service.puts).toEqual([['weather', 'chess', 'converter', 'pocket', 'notes']]));
  });

  it('puts the list back and says so when a save is refused', async () => {
    const world = fakeWorld();
    const service = pinService(world, ['weather']);
    const answer = world.api.get('/v1/me/pins')!;
    world.api.set('/v1/me/pins', (method, body) =>
      method === 'PUT' ? json({ error: 'unavailable' }, 503) : answer(method, body),
    );
    renderLauncher(world);
    await userEvent.click(tab('Apps'));
    await waitFor(() => expect(pinButton('Notes').getAttribute('aria-disabled')).toBe('false'));
    await userEvent.click(pinButton('Notes'));
    expect((await screen.findByTestId('toast')).textContent).toContain('could not be saved');
    expect(pinButton('Notes').getAttribute('aria-pressed')).toBe('false');
    expect(service.pins).toEqual(['weather']);
  });
});

describe('Home tells the state of each list', () => {
  it('shows placeholders, not the empty hint, while the pins are on their way', async () => {
    const world = fakeWorld();
    world.api.set('/v1/me/pins', () => new Promise(() => {}));
    renderLauncher(world);
    const pinned = await screen.findByRole('region', { name: 'Pinned' });
    expect(within(pinned).getByTestId('pins-loading').textContent).toContain('Loading your pinned apps');
    expect(screen.queryByTestId('no-pins')).toBeNull();
  });

  it('says the pins kept on this computer are still on their way', async () => {
    window.localStorage.setItem(CACHED_PINS_KEY, JSON.stringify(['weather']));
    const world = fakeWorld();
    world.api.set('/v1/me/pins', () => new Promise(() => {}));
    renderLauncher(world);
    expect((await screen.findByTestId('pins-loading')).textContent).toBe('Loading your pinned apps…');
    expect(await within(screen.getByRole('list', { name: 'Pinned' })).findByText('Weather')).toBeTruthy();
  });

  it.each([
    ['the pins failed with no copy kept here', '/v1/me/pins'],
    ['the catalogue that names them failed with no copy kept', '/v1/catalog'],
  ])('says where the pins will show when %s', async (_what, failing) => {
    const world = fakeWorld();
    pinService(world, ['notes']);
    world.api.set(failing, () => json({ error: 'unavailable' }, 503));
    renderLauncher(world);
    const pinned = await screen.findByRole('region', { name: 'Pinned' });
    await waitFor(() =>
      expect(within(pinned).getByTestId('pins-later').textContent).toBe(
        'Your pinned apps will show here once they have loaded.',
      ),
    );
    expect(within(pinned).queryByTestId('no-pins')).toBeNull();
    expect(pinned.getAttribute('aria-busy')).toBe('false');
  });

  it('shows the empty hint only for a list known to be empty', async () => {
    renderLauncher(fakeWorld());
    expect(await screen.findByTestId('no-pins')).toBeTruthy();
    expect(screen.queryByTestId('pins-loading')).toBeNull();
  });

  it('says once that the service cannot be reached, with one "Try again" for every list', async () => {
    const world = fakeWorld();
    let down = true;
    const catalog = world.api.get('/v1/catalog')!;
    world.api.set('/v1/catalog', (method) => (down ? json({ error: 'unavailable' }, 503) : catalog(method)));
    world.api.set('/v1/me/pins', () => (down ? json({ error: 'unavailable' }, 503) : { pins: [{ slug: 'notes' }] }));
    world.api.set('/v1/me/apps', () => (down ? json({ error: 'unavailable' }, 503) : { apps: [] }));
    renderLauncher(world);
    const home = await screen.findByRole('region', { name: 'Hello, Ada Test' });
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Corvella cannot reach its service. Check your connection and try again.Try again'));
    expect(within(home).getAllByRole('button', { name: 'Try again' })).toHaveLength(1);
    expect(home.querySelectorAll('.notice')).toHaveLength(1);
    down = false;
    await userEvent.click(within(home).getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(within(screen.getByRole('list', { name: 'Pinned' })).getByText('Notes')).toBeTruthy());
    await waitFor(() => expect(within(home).queryByRole('button', { name: 'Try again' })).toBeNull());
  });

  it('tells the age of what it shows while the service is out of reach, as information', async () => {
    window.localStorage.setItem('corvella:home:catalog-kept:v1', String(Date.now() - 3 * 3600_000));
    window.localStorage.setItem(CACHED_PINS_KEY, JSON.stringify(['weather']));
    const world = fakeWorld({ catalog_cached: () => catalogText(ENTRIES) });
    for (const path of ['/v1/catalog', '/v1/me/pins', '/v1/me/apps']) {
      world.api.set(path, () => json({ error: 'unavailable' }, 503));
    }
    renderLauncher(world);
    const notice = await screen.findByTestId('pins-failed');
    await waitFor(() =>
      expect(notice.textContent).toBe('Corvella cannot reach its service. Showing your apps as of 3 hours ago.Try again'),
    );
    expect(notice.getAttribute('role')).toBe('status');
    expect(notice.classList.contains('notice--error')).toBe(false);
    expect(within(screen.getByRole('list', { name: 'Pinned' })).getByText('Weather')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: 'Try again' })).toHaveLength(1);
  });

  it('says in its notice that "Try again" joined the read on its way, then how that went', async () => {
    const world = fakeWorld();
    pinService(world, ['notes']);
    const answer = world.api.get('/v1/me/pins')!;
    // Each read of the pins waits for the test to say whether the service is up.
    const reads: Array<(up: boolean) => void> = [];
    world.api.set('/v1/me/pins', async (method, body) => {
      if (method === 'GET' && !(await new Promise<boolean>((up) => reads.push(up)))) {
        return json({ error: 'unavailable' }, 503);
      }
      return answer(method, body);
    });
    const readEnds = async (up: boolean) => {
      await waitFor(() => expect(reads).toHaveLength(1));
      await act(async () => reads.shift()!(up));
    };
    renderLauncher(world);
    await readEnds(false);
    const notice = await screen.findByTestId('pins-failed');

    // The window gets the focus: a read of its own starts, and "Try again" joins it.
    await act(async () => window.dispatchEvent(new Event('focus')));
    within(notice).getByRole('button', { name: 'Try again' }).focus();
    await userEvent.keyboard('{Enter}');
    const busy = within(notice).getByRole('button', { name: 'Trying again…' });
    expect(busy.getAttribute('aria-disabled')).toBe('true');
    expect(document.activeElement).toBe(busy);
    await userEvent.keyboard('{Enter}');
    expect(reads).toHaveLength(1);
    await readEnds(false);
    await waitFor(() =>
      expect(notice.textContent).toBe(
        'Your pinned apps could not be loaded. Pinning waits until they are. Tried again, without success.Try again',
      ),
    );
    expect(document.activeElement).toBe(within(notice).getByRole('button', { name: 'Try again' }));

    await userEvent.keyboard('{Enter}');
    await readEnds(true);
    const loaded = await screen.findByTestId('lists-loaded');
    expect(loaded.textContent).toBe('Loaded.');
    expect(screen.queryByTestId('pins-failed')).toBeNull();
    expect(within(screen.getByRole('list', { name: 'Pinned' })).getByText('Notes')).toBeTruthy();
    // The focus stays with the notice, then goes to the screen when the notice goes.
    expect(document.activeElement).toBe(loaded);
    await waitFor(() => expect(screen.queryByTestId('lists-loaded')).toBeNull(), { timeout: LOADED_SHOWN_MS + 2000 });
    expect(document.activeElement).toBe(screen.getByRole('tabpanel'));
  });

  it('reads failed pins again when the window gets the focus, and says why pinning waits meanwhile', async () => {
    const world = fakeWorld();
    const service = pinService(world, ['weather']);
    const answer = world.api.get('/v1/me/pins')!;
    let down = true;
    world.api.set('/v1/me/pins', (method, body) => (down ? json({ error: 'unavailable' }, 503) : answer(method, body)));
    renderLauncher(world);
    await screen.findByTestId('pins-failed');
    await userEvent.click(tab('Apps'));
    const pin = await waitFor(() => pinButton('Notes'));
    expect(pin.getAttribute('aria-disabled')).toBe('true');
    expect(document.getElementById(pin.getAttribute('aria-describedby')!)?.textContent).toBe(
      'Pinning is possible once your pinned apps have loaded.',
    );

    down = false;
    await act(async () => window.dispatchEvent(new Event('focus')));
    await waitFor(() => expect(pinButton('Notes').getAttribute('aria-disabled')).toBe('false'));
    expect(pinButton('Notes').getAttribute('aria-describedby')).toBeNull();
    await userEvent.click(pinButton('Notes'));
    await waitFor(() => expect(service.puts).toEqual([['weather', 'notes']]));
  });

  it.each([
    ['a copy of known age', String(Date.now() - 3 * 3600_000), 'Showing the catalogue as of 3 hours ago; it could not be refreshed just now.'],
    ['a copy of unknown age', null, 'Showing an earlier copy of the catalogue; it could not be refreshed just now.'],
  ])('says in one sentence that it shows %s', async (_what, keptAt, text) => {
    if (keptAt) window.localStorage.setItem('corvella:home:catalog-kept:v1', keptAt);
    const world = fakeWorld({ catalog_cached: () => catalogText(ENTRIES) });
    world.api.set('/v1/catalog', () => json({ error: 'unavailable' }, 503));
    renderLauncher(world);
    expect((await screen.findByTestId('catalog-offline')).textContent).toBe(`${text}Try again`);
  });

  it('notes when the copy the shell keeps was fetched', async () => {
    const world = fakeWorld();
    renderLauncher(world);
    await waitFor(() => expect(world.commands('catalog_keep')).toHaveLength(1));
    await waitFor(() => expect(Number(window.localStorage.getItem('corvella:home:catalog-kept:v1'))).toBeGreaterThan(0));
  });

  it('keeps a pinned app of the person’s own from the last list when the service is out of reach', async () => {
    const timer = { slug: 'u-timer', name: 'Timer', category: 'app', themeColor: '#112233', status: 'live', shell: { device: [], presentation: null } };
    const first = fakeWorld();
    first.api.set('/v1/me/apps', () => ({ apps: [timer] }));
    first.api.set('/v1/me/pins', () => ({ pins: [{ slug: 'u-timer' }] }));
    renderLauncher(first);
    expect(await within(await screen.findByRole('list', { name: 'Pinned' })).findByText('Timer')).toBeTruthy();
    cleanup();

    const world = fakeWorld();
    world.api.set('/v1/me/apps', () => json({ error: 'unavailable' }, 503));
    world.api.set('/v1/me/pins', () => ({ pins: [{ slug: 'u-timer' }] }));
    renderLauncher(world);
    expect(await within(await screen.findByRole('list', { name: 'Pinned' })).findByText('Timer')).toBeTruthy();
    const failed = await screen.findByTestId('user-apps-failed');
    expect(failed.textContent).toContain('this is the list from last time');
    // One state, one tone: information on Home and on My apps alike.
    expect(failed.classList.contains('notice--error')).toBe(false);
    await userEvent.click(tab('You'));
    expect((await screen.findByTestId('user-apps-failed')).classList.contains('notice--error')).toBe(false);
    await waitFor(() =>
      expect(world.commands('set_user_apps')).toEqual([
        { apps: [{ slug: 'u-timer', name: 'Timer', category: 'app', themeColor: '#112233', device: [], presentation: null }] },
      ]),
    );
  });
});

describe('my apps', () => {
  it('says one thing per app, and offers a retry when the list failed', async () => {
    const world = fakeWorld();
    let down = true;
    world.api.set('/v1/me/apps', () =>
      down
        ? json({ error: 'unavailable' }, 503)
        : {
            apps: [
              { slug: 'u-web', name: 'Web Only', category: 'app', status: 'live' },
              { slug: 'u-live', name: 'Live One', category: 'app', status: 'live', shell: { device: [] } },
              { slug: 'u-wip', name: 'Work', category: 'app', status: 'building' },
            ],
          },
    );
    renderLauncher(world);
    await userEvent.click(tab('You'));
    const failed = await screen.findByTestId('user-apps-failed');
    down = false;
    await userEvent.click(within(failed).getByRole('button', { name: 'Try again' }));
    const mine = await screen.findByRole('list', { name: 'My apps' });
    await waitFor(() => expect(within(mine).getAllByRole('listitem')).toHaveLength(3));
    const row = (slug: string) => mine.querySelector(`[data-slug=${slug}]`)!.textContent;
    expect(row('u-web')).toBe('WOWeb OnlyLive on the web; it cannot open in Corvella yet.');
    expect(row('u-live')).toBe('LOLive OneLiveOpen');
    expect(row('u-wip')).toBe('WoWorkBeing built, not live yet');
  });
});

describe('apps that do not open here', () => {
  it('say so on the tile and explain instead of opening a window', async () => {
    const world = fakeWorld();
    world.api.set('/v1/catalog', () =>
      catalogText([...ENTRIES, { slug: 'webby', name: 'Webby', category: 'app', installable: 'browser' }]),
    );
    renderLauncher(world);
    await userEvent.click(tab('Apps'));
    const list = await screen.findByRole('list', { name: 'Apps' });
    const pocket = await waitFor(() => list.querySelector<HTMLElement>('[data-slug=pocket]')!);
    expect(pocket.textContent).toContain('Phone only');
    expect(within(pocket).queryByRole('button', { name: /to the menu/ })).toBeNull();
    expect(list.querySelector('[data-slug=webby]')!.textContent).toContain('Web browser only');
    await userEvent.click(within(pocket).getByRole('button', { name: /^Pocket Notes/ }));
    expect((await screen.findByTestId('not-here')).textContent).toContain('Pocket Notes works on a phone, not on this computer.');
    expect(world.commands('open_app')).toEqual([]);
  });
});
