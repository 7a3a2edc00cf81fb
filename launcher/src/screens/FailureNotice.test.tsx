// @vitest-environment jsdom
import { act, cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { json } from '../loops/testKit';
import { fakeWorld, renderLauncher, type FakeWorld } from './testSupport';

beforeEach(() => window.localStorage.clear());
afterEach(cleanup);

const TRIED = 'Tried again, without success.';

// Each screen with the lists its notice speaks for, and a list with an item it shows once they load.
const SCREENS = [
  { name: 'Home', tab: 'Home', failing: ['/v1/catalog', '/v1/me/pins', '/v1/me/apps'], list: 'Pinned', item: 'Notes' },
  { name: 'Home, only the pins failing', tab: 'Home', failing: ['/v1/me/pins'], list: 'Pinned', item: 'Notes' },
  { name: 'Apps', tab: 'Apps', failing: ['/v1/catalog'], list: 'Apps', item: 'Notes' },
  { name: 'Games', tab: 'Games', failing: ['/v1/catalog'], list: 'Games', item: 'Chess' },
  { name: 'Tools', tab: 'Tools', failing: ['/v1/catalog'], list: 'Tools', item: 'Converter' },
  // My apps, a section of the settings in a narrow window.
  { name: 'My apps', tab: 'You', failing: ['/v1/me/apps'], list: 'My apps', item: 'Timer' },
];

// The service behind the lists: the paths that answer 503 (at first every failing one), and those
// whose reads wait, in the order asked, until the test lets them answer.
interface Service {
  down: Set<string>;
  slow: Set<string>;
  held: Array<{ path: string; go: () => void }>;
}

function flakyService(world: FakeWorld, paths: string[]): Service {
  const service: Service = { down: new Set(paths), slow: new Set(), held: [] };
  world.api.set('/v1/me/pins', () => ({ pins: [{ slug: 'notes', pinnedAt: 1 }] }));
  world.api.set('/v1/me/apps', () => ({
    apps: [{ slug: 'u-timer', name: 'Timer', category: 'app', status: 'live', shell: { device: [] } }],
  }));
  for (const path of ['/v1/catalog', '/v1/me/pins', '/v1/me/apps']) {
    const answer = world.api.get(path)!;
    world.api.set(path, async (method, body) => {
      if (method !== 'GET') return answer(method, body);
      if (service.slow.has(path)) await new Promise<void>((go) => service.held.push({ path, go }));
      return service.down.has(path) ? json({ error: 'unavailable' }, 503) : answer(method, body);
    });
  }
  return service;
}

// Whatever shows for a moment: "Loaded.", and the focus fallen to the page's body.
function watchPage() {
  const seen = { loaded: false, focusOnBody: false };
  const look = () => {
    if (document.querySelector('[data-testid=lists-loaded]')) seen.loaded = true;
    if (document.activeElement === document.body) seen.focusOnBody = true;
  };
  const observer = new MutationObserver(look);
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  return { seen, stop: () => observer.disconnect() };
}

function tryAgainButton(): HTMLElement {
  return within(screen.getByRole('tabpanel')).getByRole('button', { name: 'Try again' });
}

function notice(): HTMLElement {
  return tryAgainButton().closest<HTMLElement>('.notice')!;
}

// The screen with its lists failing, after a "Try again" by keyboard that failed as well: the focus
// is on "Try again".
async function afterAFailedTryAgain(tab: string, failing: string[]) {
  const world = fakeWorld();
  const service = flakyService(world, failing);
  renderLauncher(world);
  await userEvent.click(screen.getByRole('tab', { name: tab }));
  const button = await waitFor(tryAgainButton);
  button.focus();
  await userEvent.keyboard('{Enter}');
  await waitFor(() => expect(notice().textContent).toContain(TRIED));
  expect(document.activeElement).toBe(button);
  return { service, button };
}

async function answerHeldReads(service: Service) {
  await waitFor(() => expect(service.held.length).toBeGreaterThan(0));
  service.slow.clear();
  await act(async () => service.held.splice(0).forEach(({ go }) => go()));
}

// Lets the first held read of `path` answer, once it is asked for.
async function answerHeldRead(service: Service, path: string) {
  await waitFor(() => expect(service.held.some((read) => read.path === path)).toBe(true));
  const at = service.held.findIndex((read) => read.path === path);
  const [read] = service.held.splice(at, 1);
  await act(async () => read!.go());
}

describe('"Try again" and the reads nobody pressed for', () => {
  it.each(SCREENS)('$name: a failing read on the network’s return keeps the failure and the focus', async (row) => {
    const { service, button } = await afterAFailedTryAgain(row.tab, row.failing);
    const page = watchPage();

    row.failing.forEach((path) => service.slow.add(path));
    await act(async () => window.dispatchEvent(new Event('online')));
    await waitFor(() => expect(service.held.length).toBeGreaterThan(0));
    // While it runs, the failure stays as it was, the focus on "Try again".
    expect(notice().textContent).toContain(TRIED);
    expect(document.activeElement).toBe(button);

    await answerHeldReads(service);
    // It says nothing about the press: the failure, no longer "tried again".
    await waitFor(() => expect(notice().textContent).not.toContain(TRIED));
    expect(tryAgainButton()).toBe(button);
    expect(document.activeElement).toBe(button);
    page.stop();
    expect(page.seen).toEqual({ loaded: false, focusOnBody: false });

    // The service back: "Try again" loads the lists and says so where the focus was.
    service.down.clear();
    await userEvent.keyboard('{Enter}');
    const loaded = await screen.findByTestId('lists-loaded');
    expect(loaded.textContent).toBe('Loaded.');
    expect(document.activeElement).toBe(loaded);
    expect(within(screen.getByRole('list', { name: row.list })).getByText(row.item)).toBeTruthy();
  });

  it.each(SCREENS)('$name: lists loaded by a read nobody pressed for are not "Loaded."', async (row) => {
    const { service } = await afterAFailedTryAgain(row.tab, row.failing);
    const page = watchPage();

    service.down.clear();
    await act(async () => window.dispatchEvent(new Event('online')));
    await waitFor(() => expect(within(screen.getByRole('list', { name: row.list })).getByText(row.item)).toBeTruthy());
    await waitFor(() => expect(within(screen.getByRole('tabpanel')).queryByRole('button', { name: 'Try again' })).toBeNull());
    // The notice went with the focus in it: the focus is on the screen.
    expect(document.activeElement).toBe(screen.getByRole('tabpanel'));
    page.stop();
    expect(page.seen.loaded).toBe(false);
  });

  it('decides the outcome when the press’s reads end, whatever loads later', async () => {
    const { service, button } = await afterAFailedTryAgain('Apps', ['/v1/catalog']);
    const page = watchPage();
    // Pressed with the service still down: its read fails, and a read of the pull to refresh that
    // starts after it and loads tells nothing about the press.
    service.slow.add('/v1/catalog');
    await userEvent.keyboard('{Enter}');
    await answerHeldReads(service);
    await waitFor(() => expect(within(notice()).getByRole('button', { name: 'Try again' })).toBeTruthy());
    expect(notice().textContent).toContain(TRIED);
    service.down.clear();
    await act(async () => window.dispatchEvent(new Event('corvella:refresh')));
    await waitFor(() => expect(within(screen.getByRole('list', { name: 'Apps' })).getByText('Notes')).toBeTruthy());
    await waitFor(() => expect(within(screen.getByRole('tabpanel')).queryByRole('button', { name: 'Try again' })).toBeNull());
    expect(document.activeElement).not.toBe(button);
    page.stop();
    expect(page.seen.loaded).toBe(false);
  });
});

describe('a notice speaks for its own lists', () => {
  const APPS_AND_PINS = ['/v1/catalog', '/v1/me/pins'];

  it('Apps: a read of the pins changes nothing on the catalogue’s notice', async () => {
    const { service } = await afterAFailedTryAgain('Apps', APPS_AND_PINS);
    const page = watchPage();
    // The network back: the catalogue loads at once, the pins' read is slow.
    service.down.clear();
    service.slow.add('/v1/me/pins');
    await act(async () => window.dispatchEvent(new Event('online')));
    await waitFor(() => expect(within(screen.getByRole('list', { name: 'Apps' })).getByText('Notes')).toBeTruthy());
    await waitFor(() => expect(screen.queryByTestId('catalog-failed')).toBeNull());
    expect(service.held.map((read) => read.path)).toEqual(['/v1/me/pins']);
    expect(document.activeElement).toBe(screen.getByRole('tabpanel'));
    await answerHeldReads(service);
    page.stop();
    expect(page.seen).toEqual({ loaded: false, focusOnBody: false });
  });

  it('Apps: a press that loads the catalogue says "Loaded." while the pins fail again', async () => {
    const { service } = await afterAFailedTryAgain('Apps', APPS_AND_PINS);
    service.down.delete('/v1/catalog');
    await userEvent.keyboard('{Enter}');
    const loaded = await screen.findByTestId('lists-loaded');
    expect(document.activeElement).toBe(loaded);
    expect(within(screen.getByRole('list', { name: 'Apps' })).getByText('Notes')).toBeTruthy();
    expect(screen.queryByTestId('pins-failed')).toBeNull();
  });

  // Home with its pins failing: the press's read of the pins, and the reads of the pull to refresh
  // that starts during it, the pins' still on its way at the outcome. The refresh's read of the
  // catalogue answers last.
  async function pressThenRefresh() {
    const pins = '/v1/me/pins';
    const { service, button } = await afterAFailedTryAgain('Home', [pins]);
    const page = watchPage();
    service.slow.add(pins);
    service.slow.add('/v1/catalog');
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(service.held.length).toBe(1));
    await act(async () => window.dispatchEvent(new Event('corvella:refresh')));
    await waitFor(() => expect(service.held.map((read) => read.path)).toEqual([pins, '/v1/catalog']));
    return { service, button, page, pins };
  }

  it('Home: a failing read on its way at a failed outcome puts the press back', async () => {
    const { service, button, page, pins } = await pressThenRefresh();
    await answerHeldRead(service, pins);
    // The outcome has come; the refresh's read is on its way and the failure stays meanwhile.
    await waitFor(() => expect(service.held.map((read) => read.path)).toEqual(['/v1/catalog', pins]));
    expect(notice().textContent).toContain(TRIED);
    expect(tryAgainButton()).toBe(button);
    expect(document.activeElement).toBe(button);

    await answerHeldRead(service, pins);
    await waitFor(() => expect(notice().textContent).not.toContain(TRIED));
    expect(document.activeElement).toBe(button);
    await answerHeldReads(service);
    page.stop();
    expect(page.seen).toEqual({ loaded: false, focusOnBody: false });
  });

  it('Home: a press that loads the pins says "Loaded." while a read nobody pressed for is on its way', async () => {
    const { service, page, pins } = await pressThenRefresh();
    service.down.delete(pins);
    await answerHeldRead(service, pins);
    // The pins have loaded: their failure goes at once, though a read of them is on its way.
    const loaded = await screen.findByTestId('lists-loaded');
    expect(screen.queryByTestId('pins-failed')).toBeNull();
    expect(document.activeElement).toBe(loaded);
    await waitFor(() => expect(service.held.map((read) => read.path)).toEqual(['/v1/catalog', pins]));

    // That read's answer says nothing about the press: "Loaded." goes, the focus to the screen.
    await answerHeldRead(service, pins);
    await waitFor(() => expect(screen.queryByTestId('lists-loaded')).toBeNull());
    expect(document.activeElement).toBe(screen.getByRole('tabpanel'));
    await answerHeldReads(service);
    page.stop();
    expect(page.seen.focusOnBody).toBe(false);
  });

  it('Home: an answer the press did not ask for, come before its outcome, leaves the outcome untold', async () => {
    const { service, button, page, pins } = await pressThenRefresh();
    // The refresh's catalogue answers while the press waits for the pins: "Loaded." would no
    // longer be news, nor "Tried again" about what the press found.
    await answerHeldRead(service, '/v1/catalog');
    service.down.delete(pins);
    await answerHeldRead(service, pins);
    await waitFor(() => expect(screen.queryByTestId('pins-failed')).toBeNull());
    expect(document.activeElement).toBe(screen.getByRole('tabpanel'));
    expect(button.isConnected).toBe(false);
    await answerHeldReads(service);
    page.stop();
    expect(page.seen).toEqual({ loaded: false, focusOnBody: false });
  });
});
