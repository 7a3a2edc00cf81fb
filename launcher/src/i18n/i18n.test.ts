import { describe, expect, it } from 'vitest';
import { createI18n, pickLanguage, switchLanguage } from './index';
import en from './locales/en';
import de from './locales/de';

function keys(value: object, prefix = ''): string[] {
  return Object.entries(value).flatMap(([key, inner]) =>
    typeof inner === 'string' ? [prefix + key] : keys(inner as object, `${prefix}${key}.`),
  );
}

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{\{(\w+)\}\}/g)].map((match) => match[1]!).sort();
}

describe('the message catalogue', () => {
  it.each([
    [['de-DE', 'en'], 'de'],
    [['fr-FR', 'DE-at'], 'de'],
    [['fr', 'it'], 'en'],
    [[], 'en'],
  ])('picks from %j: %s', (preferred, expected) => {
    expect(pickLanguage(preferred)).toBe(expected);
  });

  it('speaks English at once and German once its file is loaded', async () => {
    const i18n = createI18n();
    expect(i18n.t('tabs.games')).toBe('Games');
    await switchLanguage(i18n, 'de');
    expect(i18n.language).toBe('de');
    expect(i18n.t('tabs.games')).toBe('Spiele');
    expect(i18n.t('search.results', { count: 1 })).toBe('1 Treffer');
  });

  it('falls back to English for a language it does not have', async () => {
    const i18n = createI18n();
    await switchLanguage(i18n, 'fr');
    expect(i18n.t('tabs.games')).toBe('Games');
  });

  it('has every English text in German, with the same placeholders', () => {
    const flat = (value: object, key: string) =>
      key.split('.').reduce<unknown>((at, part) => (at as Record<string, unknown>)[part], value) as string;
    expect(keys(de)).toEqual(keys(en));
    for (const key of keys(en)) {
      expect(placeholders(flat(de, key)), key).toEqual(placeholders(flat(en, key)));
      expect(flat(de, key).trim(), key).not.toBe('');
    }
  });
});
