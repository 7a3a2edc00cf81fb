// @vitest-environment jsdom
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createI18n } from '../i18n';
import { TabBar } from './TabBar';
import type { Tab } from './tabs';

afterEach(cleanup);

const TABS: Tab[] = ['home', 'apps', 'games', 'tools'];

describe('the tab bar', () => {
  // The arrows follow what the eye sees: right to left, the next tab is the one on the left.
  it.each([
    ['ltr', 'apps', '{ArrowRight}', 'games'],
    ['ltr', 'apps', '{ArrowLeft}', 'home'],
    ['rtl', 'apps', '{ArrowLeft}', 'games'],
    ['rtl', 'apps', '{ArrowRight}', 'home'],
    ['rtl', 'tools', '{ArrowLeft}', 'home'],
    ['rtl', 'games', '{End}', 'tools'],
  ] as const)('in a %s page on %s, %s chooses %s', async (dir, current, keys, chosen) => {
    const onSelect = vi.fn();
    render(
      <I18nextProvider i18n={createI18n()}>
        <div dir={dir}>
          <TabBar tabs={TABS} current={current} onSelect={onSelect} />
        </div>
      </I18nextProvider>,
    );
    screen.getByRole('tab', { selected: true }).focus();
    await userEvent.keyboard(keys);
    expect(onSelect).toHaveBeenCalledWith(chosen);
  });
});
