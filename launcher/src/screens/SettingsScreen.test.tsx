// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLEAR_PENDING_KEY } from '../account/deviceClear';
import { App } from '../App';
import type { AuthController, AuthView } from '../auth/controller';
import { createI18n } from '../i18n';
import { DELETE_ACCOUNT_URL } from '../api/maker';
import { STYLE_COLORS } from '../settings/appearance';
import { ACCOUNT, fakeWorld, renderLauncher, type FakeWorld } from './testSupport';

beforeEach(() => {
  window.localStorage.clear();
  document.documentElement.removeAttribute('data-scheme');
});
afterEach(cleanup);

// A command whose answers the test hands out one by one.
function held(world: FakeWorld, command: Parameters<FakeWorld['commands']>[0]) {
  const waiting: Array<(value: unknown) => void> = [];
  world.handlers[command] = () => new Promise((resolve) => waiting.push(resolve));
  return {
    waiting,
    answer: async (value: unknown) => {
      await act(async () => waiting.shift()!(value));
    },
  };
}

async function openSettings(world: FakeWorld) {
  renderLauncher(world);
  await userEvent.click(screen.getByRole('tab', { name: 'You' }));
}

describe('appearance', () => {
  it('sends set_appearance one at a time, the latest choice last', async () => {
    const world = fakeWorld();
    const appearance = held(world, 'set_appearance');
    await openSettings(world);
    await userEvent.click(screen.getByRole('radio', { name: 'Dark' }));
    await userEvent.click(screen.getByRole('radio', { name: 'Light' }));
    await userEvent.click(screen.getByRole('radio', { name: 'Follow the system' }));
    expect(world.commands('set_appearance')).toEqual([{ mode: 'dark' }]);
    expect(document.documentElement.dataset.theme).toBe('system');
    expect(window.localStorage.getItem('corvella:appearance')).toBeNull();

    await appearance.answer(null);
    await waitFor(() => expect(world.commands('set_appearance')).toHaveLength(2));
    await appearance.answer(null);
    expect(world.commands('set_appearance')).toEqual([{ mode: 'dark' }, { mode: 'system' }]);
  });

  it('stores the appearance, marks the page, and hands the theme colours over', async () => {
    const world = fakeWorld();
    await openSettings(world);
    await userEvent.click(screen.getByRole('radio', { name: 'Dark' }));
    expect(window.localStorage.getItem('corvella:appearance')).toBe('dark');
    expect(document.documentElement.dataset.scheme).toBe('dark');
    await userEvent.click(screen.getByRole('radio', { name: 'Warm' }));
    await waitFor(() => expect(world.commands('set_theme_colors')).toEqual([{ ...STYLE_COLORS.warm }]));
    expect(JSON.parse(window.localStorage.getItem('corvella:theme')!)).toEqual({ style: 'warm' });
    expect(document.documentElement.dataset.style).toBe('warm');
  });
});

describe('start at login', () => {
  it('calls set_autostart once however often the switch is pressed meanwhile, and shows the answer', async () => {
    const world = fakeWorld();
    const autostart = held(world, 'set_autostart');
    await openSettings(world);
    const toggle = await screen.findByRole('switch', { name: /Start Corvella when you log in/ });
    await waitFor(() => expect(toggle.hasAttribute('disabled')).toBe(false));
    await userEvent.click(toggle);
    await userEvent.click(toggle);
    await userEvent.click(toggle);
    expect(world.commands('set_autostart')).toEqual([{ enabled: true }]);
    // The shell read back "off": the switch shows what the shell says, not what was asked.
    await autostart.answer({ supported: true, enabled: false });
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    await userEvent.click(toggle);
    await autostart.answer({ supported: true, enabled: true });
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    expect(world.commands('set_autostart')).toEqual([{ enabled: true }, { enabled: true }]);
  });

  it.each([
    ['not supported', () => ({ supported: false, enabled: false }), /cannot start at login/],
    ['failing', () => Promise.reject('no desktop'), /not available right now/],
  ])('shows a shell that answers %s', async (_what, answer, text) => {
    const world = fakeWorld({ autostart_state: answer });
    await openSettings(world);
    expect(await screen.findByText(text)).toBeTruthy();
    expect(screen.getByRole('switch', { name: /Start Corvella/ }).hasAttribute('disabled')).toBe(true);
  });

  it('makes the one-time offer when the shell first holds reminders', async () => {
    const world = fakeWorld();
    renderLauncher(world);
    act(() => void window.dispatchEvent(new Event('corvella:shell:has-reminders')));
    const offer = await screen.findByTestId('startup-offer');
    expect(window.localStorage.getItem('corvella:shell:startup-offered:v1')).toBe('yes');
    await userEvent.click(within(offer).getByRole('button', { name: 'Start at login' }));
    await waitFor(() => expect(world.commands('set_autostart')).toEqual([{ enabled: true }]));
    expect(screen.queryByTestId('startup-offer')).toBeNull();

    act(() => void window.dispatchEvent(new Event('corvella:shell:has-reminders')));
    await waitFor(() => expect(world.commands('autostart_state')).toHaveLength(1));
    expect(screen.queryByTestId('startup-offer')).toBeNull();
  });
});

describe('notifications', () => {
  it('keeps the wish, tells the reminders check, and asks the shell once when turned on', async () => {
    const world = fakeWorld();
    const asked = held(world, 'notify_permission');
    let changes = 0;
    window.addEventListener('corvella:shell:notify-changed', () => (changes += 1));
    await openSettings(world);
    await asked.answer('granted'); // the settings' first look, without asking
    const toggle = screen.getByRole('switch', { name: /Reminders and notifications/ });
    await userEvent.click(toggle);
    expect(window.localStorage.getItem('corvella:shell:notify:v1')).toBe('off');
    await userEvent.click(toggle);
    await userEvent.click(toggle);
    expect(world.commands('notify_permission')).toEqual([{ request: false }, { request: true }]);
    await asked.answer('denied');
    expect(await screen.findByText(/turned off for Corvella in the system/)).toBeTruthy();
    expect(window.localStorage.getItem('corvella:shell:notify:v1')).toBe('on');
    expect(changes).toBe(2);
  });
});

describe('app permissions', () => {
  it('lists the grants and clears one with set_grant null', async () => {
    let grants = [
      { slug: 'notes', name: 'Notes', capability: 'camera', label: 'Camera', state: 'granted' },
      { slug: 'maps', name: 'Maps', capability: 'nfc', label: 'NFC', state: 'granted' },
    ];
    const world = fakeWorld({
      list_grants: () => ({ grants }),
      set_grant: () => {
        grants = [];
        return null;
      },
    });
    await openSettings(world);
    const select = await screen.findByRole('combobox', { name: 'Camera for Notes' });
    expect(screen.queryByText('Maps')).toBeNull();
    await userEvent.selectOptions(select, 'Ask next time');
    await waitFor(() =>
      expect(world.commands('set_grant')).toEqual([{ slug: 'notes', capability: 'camera', state: null }]),
    );
    expect(await screen.findByText(/No app has asked/)).toBeTruthy();
  });
});

describe('deleting the account', () => {
  it('deletes with the maker, forgets every grant, clears the device, then reloads', async () => {
    const world = fakeWorld({
      list_grants: () => ({
        grants: [{ slug: 'notes', name: 'Notes', capability: 'camera', label: 'Camera', state: 'granted' }],
      }),
    });
    world.api.set('/api/shell/delete-account', () => ({ deleted: true }));
    await openSettings(world);
    await userEvent.click(screen.getByRole('button', { name: 'Delete my account' }));
    const dialog = screen.getByRole('dialog', { name: 'Delete your account?' });
    const before = world.calls.length;
    await userEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(world.reload).toHaveBeenCalledOnce());

    const order = world.calls.slice(before).map(({ command, args }) => `${command} ${JSON.stringify(args)}`);
    expect(order.filter((line) => !line.startsWith('shell_info'))).toEqual([
      'list_grants {}',
      'set_grant {"slug":"notes","capability":"camera","state":null}',
      'clear_device {}',
    ]);
    const deletion = world.apiCalls.find((entry) => entry.url === DELETE_ACCOUNT_URL);
    expect(deletion).toMatchObject({ method: 'POST', body: '{"confirm":"delete"}' });
    expect(world.auth.signOut).toHaveBeenCalledOnce();
    expect(window.localStorage.getItem(CLEAR_PENDING_KEY)).toBeNull();
  });

  it('shows a refusal and clears nothing', async () => {
    const world = fakeWorld();
    world.api.set('/api/shell/delete-account', () => new Response('{}', { status: 503 }));
    await openSettings(world);
    await userEvent.click(screen.getByRole('button', { name: 'Delete my account' }));
    await userEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }));
    expect((await screen.findAllByRole('alert'))[0]!.textContent).toContain('could not be deleted');
    expect(world.commands('clear_device')).toEqual([]);
    expect(world.reload).not.toHaveBeenCalled();
  });
});

describe('app lock', () => {
  it('asks to choose an app, and locks the one chosen', async () => {
    const world = fakeWorld();
    await openSettings(world);
    const list = await screen.findByRole('combobox', { name: 'App' });
    await waitFor(() => expect(within(list).getAllByRole('option').length).toBeGreaterThan(1));
    const prompt = within(list).getAllByRole('option')[0] as HTMLOptionElement;
    expect([prompt.textContent, prompt.selected, prompt.disabled]).toEqual(['Choose an app', true, true]);
    expect(screen.getByRole('button', { name: 'Lock app' })).toHaveProperty('disabled', true);
    await userEvent.selectOptions(list, 'weather');
    await userEvent.type(screen.getByRole('textbox', { name: 'Six-digit code' }), '135790');
    await userEvent.click(screen.getByRole('button', { name: 'Lock app' }));
    expect(await screen.findByRole('button', { name: 'Unlock Weather' })).toBeTruthy();
    expect(window.localStorage.getItem('corvella:lock:weather')).not.toBeNull();
    expect((within(list).getAllByRole('option')[0] as HTMLOptionElement).selected).toBe(true);
  });
});

describe('signing out and in again', () => {
  // The sign-in as the person sees it: the test moves it from stage to stage.
  function stagedAuth(world: FakeWorld, stage: AuthView['stage']) {
    let view: AuthView = { stage, account: ACCOUNT, error: null, notice: null, methods: [], opening: false };
    const listeners = new Set<() => void>();
    const show = (next: Partial<AuthView>) => {
      view = { ...view, ...next };
      act(() => listeners.forEach((listener) => listener()));
    };
    const auth = Object.assign(world.auth, {
      subscribe: (listener: () => void) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
      getView: () => view,
      signIn: vi.fn(() => show({ stage: 'finishing' })),
      cancelWait: vi.fn(),
      signOut: vi.fn(async () => show({ stage: 'signed-out', account: null })),
    }) as unknown as AuthController;
    render(<App auth={auth} services={world.services} i18n={createI18n()} />);
    return show;
  }

  it('puts the focus on "Sign in", and after signing in again on the chosen tab', async () => {
    const world = fakeWorld();
    const show = stagedAuth(world, 'signed-in');
    await userEvent.click(screen.getByRole('tab', { name: 'You' }));
    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    const signIn = await screen.findByRole('button', { name: 'Sign in' });
    await waitFor(() => expect(document.activeElement).toBe(signIn));

    await userEvent.keyboard('{Enter}');
    show({ stage: 'signed-in', account: ACCOUNT });
    const home = await screen.findByRole('tab', { name: 'Home', selected: true });
    await waitFor(() => expect(document.activeElement).toBe(home));
  });

  it('leaves the focus alone in a launcher that starts signed in', async () => {
    const world = fakeWorld();
    const show = stagedAuth(world, 'loading');
    show({ stage: 'signed-in' });
    await screen.findByRole('tab', { name: 'Home', selected: true });
    await screen.findByTestId('no-pins');
    expect(document.activeElement).toBe(document.body);
  });
});
