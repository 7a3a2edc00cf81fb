// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../loops/testKit';
import { STYLE_COLORS, THEME_STYLES } from '../settings/appearance';
import { applyStoredScheme } from './scheme';
import { schemeStyleSheet } from './schemeStyles';

function systemIsDark(dark: boolean): void {
  vi.stubGlobal('matchMedia', (query: string) => ({ matches: dark && query.includes('dark'), addEventListener() {} }));
}

function hexOf(rgb: string): string {
  const channels = rgb.match(/\d+/g)!.map(Number);
  return `#${channels.map((channel) => channel.toString(16).padStart(2, '0')).join('')}`;
}

afterEach(() => {
  vi.unstubAllGlobals();
  const root = document.documentElement;
  for (const name of ['data-theme', 'data-style', 'data-scheme', 'style']) root.removeAttribute(name);
});

describe('the colour-scheme script', () => {
  // [case, stored items, system dark, theme, style, scheme, background]
  it.each<[string, Record<string, string>, boolean, string, string, string, string]>([
    ['nothing stored, light system', {}, false, 'system', 'quiet', 'light', '#f7f6f3'],
    ['nothing stored, dark system', {}, true, 'system', 'quiet', 'dark', '#151517'],
    ['dark chosen on a light system', { 'corvella:appearance': 'dark' }, false, 'dark', 'quiet', 'dark', '#151517'],
    ['light chosen on a dark system', { 'corvella:appearance': 'light' }, true, 'light', 'quiet', 'light', '#f7f6f3'],
    ['an unknown appearance', { 'corvella:appearance': 'Dark' }, false, 'system', 'quiet', 'light', '#f7f6f3'],
    ['warm and dark', { 'corvella:appearance': 'dark', 'corvella:theme': '{"style":"warm"}' }, false, 'dark', 'warm', 'dark', '#1c1713'],
    ['expressive and light', { 'corvella:theme': '{"style":"expressive"}' }, false, 'system', 'expressive', 'light', '#f6f0fb'],
    [
      'a custom accent on the warm style',
      { 'corvella:appearance': 'dark', 'corvella:theme': '{"style":"custom","custom":{"accent":"#112233"},"base":"warm"}' },
      false,
      'dark',
      'warm',
      'dark',
      '#1c1713',
    ],
    ['a theme that is not JSON', { 'corvella:theme': '{' }, false, 'system', 'quiet', 'light', '#f7f6f3'],
  ])('%s', (_name, items, dark, theme, style, scheme, background) => {
    systemIsDark(dark);
    applyStoredScheme(document, memoryStorage(items));
    const root = document.documentElement;
    expect(root.getAttribute('data-theme')).toBe(theme);
    expect(root.getAttribute('data-style')).toBe(style);
    expect(root.getAttribute('data-scheme')).toBe(scheme);
    expect(hexOf(root.style.backgroundColor)).toBe(background);
  });

  it('follows the system when storage cannot be read', () => {
    systemIsDark(true);
    const broken = memoryStorage({});
    broken.getItem = () => {
      throw new Error('denied');
    };
    applyStoredScheme(document, broken);
    expect(document.documentElement.getAttribute('data-scheme')).toBe('dark');
  });
});

describe('the colour-scheme style sheet', () => {
  // The rules of one sheet as selector -> background colour.
  function backgrounds(css: string): Map<string, string> {
    const rules = new Map<string, string>();
    for (const [, selector, body] of css.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
      const colour = /background-color:(#[0-9a-f]{6})/.exec(body!);
      if (colour) rules.set(selector!.trim(), colour[1]!);
    }
    return rules;
  }

  it('paints each style and scheme in the theme\'s bar colour', () => {
    const rules = backgrounds(schemeStyleSheet());
    for (const style of THEME_STYLES) {
      const suffix = style === 'quiet' ? '' : `[data-style='${style}']`;
      const light = style === 'quiet' ? ':root' : `:root[data-scheme='light']${suffix}`;
      expect(rules.get(light), light).toBe(STYLE_COLORS[style].barLight);
      expect(rules.get(`:root[data-scheme='dark']${suffix}`), style).toBe(STYLE_COLORS[style].barDark);
    }
    expect(rules.get(':root:not([data-scheme])')).toBe(STYLE_COLORS.quiet.barDark);
  });
});
