// @vitest-environment jsdom
import { act, cleanup, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { SITE_PAGES } from '../api/maker';
import { fakeWorld, renderLauncher } from '../screens/testSupport';
import { LEGAL_CHANGED_ON, LEGAL_NOTICE_KEY } from './legalNotice';

beforeEach(() => window.localStorage.clear());
afterEach(cleanup);

describe('the legal-change notice on Home', () => {
  it('offers the terms and, once closed, stays away', async () => {
    const world = fakeWorld({ open_external: () => null });
    renderLauncher(world);
    const notice = await screen.findByText(
      (_, element) => element?.className === 'legal-notice__text' && element.textContent === 'Our terms of use and privacy policy changed on November 1, 2025.',
    );
    // The date never breaks across lines.
    expect(notice.querySelector('.legal-notice__date')?.textContent).toBe('November 1, 2025');
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Read the terms' }));
    expect(world.commands('open_external')).toEqual([{ url: SITE_PAGES.terms }]);
    await user.click(screen.getByRole('button', { name: 'Close' }));
    expect(notice.isConnected).toBe(false);
    expect(window.localStorage.getItem(LEGAL_NOTICE_KEY)).toBe(LEGAL_CHANGED_ON);

    cleanup();
    renderLauncher(fakeWorld());
    await act(async () => {});
    expect(screen.queryByText(/privacy policy changed/)).toBeNull();
  });
});
