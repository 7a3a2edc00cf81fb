// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createI18n } from '../i18n';
import { ToastRegion, toastTime, type Toast } from './Toasts';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function show(toast: Toast | null, onDismiss = vi.fn()) {
  const view = render(
    <I18nextProvider i18n={createI18n()}>
      <ToastRegion toast={toast} onDismiss={onDismiss} />
    </I18nextProvider>,
  );
  return { onDismiss, view };
}

describe('toasts', () => {
  it('are read out from a live region that is always there', () => {
    show(null);
    const region = screen.getByRole('status');
    expect(region.getAttribute('aria-live')).toBe('polite');
    expect(region.textContent).toBe('');
  });

  it('go on their own after a time that grows with the text', () => {
    const toast = { id: 1, text: 'Notes is in the menu now.' };
    const { onDismiss } = show(toast);
    act(() => vi.advanceTimersByTime(toastTime(toast) - 1));
    expect(onDismiss).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onDismiss).toHaveBeenCalledWith(1);
    expect(toastTime({ text: 'x'.repeat(400) })).toBe(12_000);
  });

  it('stay while the pointer is over them, and while they ask for an answer', () => {
    const toast = { id: 2, text: 'Held.' };
    const { onDismiss } = show(toast);
    fireEvent.pointerEnter(screen.getByRole('status'));
    act(() => vi.advanceTimersByTime(60_000));
    expect(onDismiss).not.toHaveBeenCalled();
    cleanup();

    const run = vi.fn();
    const asking = show({ id: 3, text: 'Do it?', action: { label: 'Do it', run } });
    act(() => vi.advanceTimersByTime(60_000));
    expect(asking.onDismiss).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Do it' }));
    expect(run).toHaveBeenCalled();
    expect(asking.onDismiss).toHaveBeenCalledWith(3);
  });
});
