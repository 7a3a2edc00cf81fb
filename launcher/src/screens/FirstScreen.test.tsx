// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createI18n } from '../i18n';
import { FirstScreen } from './FirstScreen';

afterEach(cleanup);

function show(stage: 'signed-out' | 'waiting', onCancel = vi.fn()) {
  render(
    <I18nextProvider i18n={createI18n()}>
      <FirstScreen stage={stage} onSignIn={vi.fn()} onCancel={onCancel} />
    </I18nextProvider>,
  );
  return onCancel;
}

describe('the sign-in screen', () => {
  it('says that the browser will open', () => {
    show('signed-out');
    const button = screen.getByRole('button', { name: 'Sign in' });
    expect(button.getAttribute('aria-describedby')).toBe('sign-in-browser');
    expect(document.getElementById('sign-in-browser')!.textContent).toBe('Your web browser opens to finish signing in.');
  });

  it('ends the wait for the browser on Escape', () => {
    const onCancel = show('waiting');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('leaves Escape alone while nothing waits', () => {
    const onCancel = show('signed-out');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onCancel).not.toHaveBeenCalled();
  });
});
