import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  applyAppearance,
  keepAppearance,
  keepTheme,
  readAppearance,
  readTheme,
  themeColors,
  THEME_STYLES,
  type Appearance,
  type ThemeColors,
  type ThemeRecord,
} from '../../settings/appearance';
import { LatestOnlySender } from '../../settings/latestOnly';
import { useServices } from '../services';

const MODES: readonly Appearance[] = ['system', 'light', 'dark'];

export function AppearanceSettings() {
  const { t } = useTranslation();
  const { call, storage, win } = useServices();
  const [mode, setMode] = useState(() => readAppearance(storage));
  const [theme, setTheme] = useState(() => readTheme(storage));
  const senders = useMemo(
    () => ({
      appearance: new LatestOnlySender<Appearance>((value) => call('set_appearance', { mode: value })),
      colors: new LatestOnlySender<ThemeColors>((value) => call('set_theme_colors', { ...value })),
    }),
    [call],
  );

  const chooseMode = (next: Appearance) => {
    if (next === mode) return;
    setMode(next);
    keepAppearance(storage, next);
    applyAppearance(win.document, next, theme);
    senders.appearance.push(next);
  };

  const chooseTheme = (next: ThemeRecord) => {
    setTheme(next);
    keepTheme(storage, next);
    applyAppearance(win.document, mode, next);
    senders.colors.push(themeColors(next));
  };

  const customAccent = theme.style === 'custom' ? (theme.custom?.accent ?? '#3f5bd8') : '#3f5bd8';
  const base = theme.style === 'custom' ? (theme.base ?? 'quiet') : theme.style;

  return (
    <section className="settings__group" aria-labelledby="appearance-title">
      <h2 className="settings__heading" id="appearance-title">
        {t('settings.appearance.title')}
      </h2>
      <fieldset className="choices">
        <legend>{t('settings.appearance.mode')}</legend>
        {MODES.map((value) => (
          <label key={value} className="choice">
            <input
              type="radio"
              name="appearance"
              value={value}
              checked={mode === value}
              onChange={() => chooseMode(value)}
            />
            <span>{t(`settings.appearance.${value}`)}</span>
          </label>
        ))}
      </fieldset>
      <fieldset className="choices">
        <legend>{t('settings.appearance.theme')}</legend>
        {THEME_STYLES.map((style) => (
          <label key={style} className="choice">
            <input
              type="radio"
              name="theme"
              value={style}
              checked={theme.style === style}
              onChange={() => chooseTheme({ style })}
            />
            <span className="choice__swatch" data-swatch={style} aria-hidden="true" />
            <span>{t(`settings.appearance.${style}`)}</span>
          </label>
        ))}
        <label className="choice">
          <input
            type="radio"
            name="theme"
            value="custom"
            checked={theme.style === 'custom'}
            onChange={() => chooseTheme({ style: 'custom', custom: { accent: customAccent }, base })}
          />
          <span>{t('settings.appearance.custom')}</span>
        </label>
      </fieldset>
      {theme.style === 'custom' && (
        <label className="field field--inline">
          <span>{t('settings.appearance.accent')}</span>
          <input
            type="color"
            value={customAccent}
            onChange={(event) =>
              chooseTheme({ style: 'custom', custom: { accent: event.target.value.toLowerCase() }, base })
            }
          />
        </label>
      )}
    </section>
  );
}
