// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createI18n, switchLanguage } from '../i18n';
import { Analytics } from '../loops/analyticsHandoff';
import { fakePage, fakeShell, memoryStorage } from '../loops/testKit';
import { CONSENT_KEY } from './consent';
import { ConsentBar } from './ConsentBar';

afterEach(cleanup);

function setUp(timeZone: string) {
  const shell = fakeShell();
  const storage = memoryStorage();
  const load = vi.fn(() => new Promise<never>(() => {}));
  const analytics = new Analytics({
    call: shell.call,
    page: fakePage().page,
    storage,
    fetch: vi.fn(),
    load,
    key: 'phc_test',
    intakeUrl: 'https://analytics.corvella.app/i/v0/e/',
    timeZone,
  });
  analytics.start();
  const learnMore = vi.fn();
  const i18n = createI18n();
  render(
    <I18nextProvider i18n={i18n}>
      <ConsentBar analytics={analytics} onLearnMore={learnMore} />
    </I18nextProvider>,
  );
  return { shell, storage, load, learnMore, i18n };
}

// The first render in a fresh page environment is slow on a loaded machine.
describe('the analytics consent bar', { timeout: 20_000 }, () => {
  it('asks in Europe; "No thanks" stores the refusal and clears the shell\'s records', async () => {
    const t = setUp('Europe/Lisbon');
    expect(screen.getByRole('dialog', { name: 'Analytics' })).toBeTruthy();
    expect(screen.getByText(/Allow analytics to help us improve this app\?/)).toBeTruthy();
    act(() => screen.getByRole('button', { name: 'Learn more' }).click());
    expect(t.learnMore).toHaveBeenCalledTimes(1);
    act(() => screen.getByRole('button', { name: 'No thanks' }).click());
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(t.storage.getItem(CONSENT_KEY)).toBe('denied');
    await act(async () => {});
    expect(t.shell.commands().sort()).toEqual(['crash_clear', 'set_handoff', 'usage_clear']);
    expect(t.load).not.toHaveBeenCalled();
  });

  it('"Allow" starts analytics', () => {
    const t = setUp('Atlantic/Madeira');
    act(() => screen.getByRole('button', { name: 'Allow' }).click());
    expect(t.storage.getItem(CONSENT_KEY)).toBe('granted');
    expect(t.load).toHaveBeenCalledTimes(1);
  });

  it('speaks the person\'s language', async () => {
    const t = setUp('Atlantic/Faroe');
    await act(() => switchLanguage(t.i18n, 'de'));
    expect(screen.getByRole('dialog', { name: 'Nutzungsanalyse' })).toBeTruthy();
    expect(screen.getByText(/Dürfen wir Nutzungsdaten erheben, um diese App zu verbessern\?/)).toBeTruthy();
    act(() => screen.getByRole('button', { name: 'Mehr erfahren' }).click());
    expect(t.learnMore).toHaveBeenCalledTimes(1);
    act(() => screen.getByRole('button', { name: 'Erlauben' }).click());
    expect(t.storage.getItem(CONSENT_KEY)).toBe('granted');
    expect(screen.queryByRole('button', { name: 'Nein, danke' })).toBeNull();
  });

  it('shows nothing where analytics starts at once', () => {
    setUp('Asia/Tokyo');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('keeps room for itself at the bottom and weighs both answers the same', () => {
    setUp('Europe/Berlin');
    const room = document.documentElement.style.getPropertyValue('--consent-space');
    expect(room).toMatch(/^\d+px$/);
    const allow = screen.getByRole('button', { name: 'Allow' });
    const decline = screen.getByRole('button', { name: 'No thanks' });
    expect(allow.className).toBe(decline.className);
    act(() => allow.click());
    expect(document.documentElement.style.getPropertyValue('--consent-space')).toBe('');
  });
});
