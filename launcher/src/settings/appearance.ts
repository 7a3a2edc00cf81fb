// Appearance (light, dark or the system's) and theme, kept in local storage where the page reads
// them before anything is drawn, and handed to the shell for its own window parts.
import { markColour } from './contrast';

export type Appearance = 'light' | 'dark' | 'system';
export type ThemeStyle = 'quiet' | 'warm' | 'expressive';

export interface ThemeRecord {
  style: ThemeStyle | 'custom';
  // For "custom": the accent chosen and the style whose other colours it keeps.
  custom?: { accent: string };
  base?: ThemeStyle;
}

export interface ThemeColors {
  accentLight: string;
  accentDark: string;
  barLight: string;
  barDark: string;
}

export const APPEARANCE_KEY = 'corvella:appearance';
export const THEME_KEY = 'corvella:theme';
export const THEME_STYLES: readonly ThemeStyle[] = ['quiet', 'warm', 'expressive'];

export const STYLE_COLORS: Readonly<Record<ThemeStyle, ThemeColors>> = {
  quiet: { accentLight: '#3f5bd8', accentDark: '#7d92ff', barLight: '#f7f6f3', barDark: '#151517' },
  warm: { accentLight: '#b8501a', accentDark: '#ff9a5c', barLight: '#fbf4ec', barDark: '#1c1713' },
  expressive: {
    accentLight: '#8a2bc2',
    accentDark: '#d18cff',
    barLight: '#f6f0fb',
    barDark: '#17121c',
  },
};

const COLOUR = /^#[0-9a-f]{6}$/;

export const DEFAULT_THEME: ThemeRecord = { style: 'quiet' };

export function readAppearance(storage: Storage | null): Appearance {
  try {
    const value = storage?.getItem(APPEARANCE_KEY);
    return value === 'light' || value === 'dark' ? value : 'system';
  } catch {
    return 'system';
  }
}

export function keepAppearance(storage: Storage | null, appearance: Appearance): void {
  try {
    if (appearance === 'system') storage?.removeItem(APPEARANCE_KEY);
    else storage?.setItem(APPEARANCE_KEY, appearance);
  } catch {
    // Only the next start forgets it.
  }
}

function isStyle(value: unknown): value is ThemeStyle {
  return THEME_STYLES.includes(value as ThemeStyle);
}

export function readTheme(storage: Storage | null): ThemeRecord {
  let value: unknown;
  try {
    value = JSON.parse(storage?.getItem(THEME_KEY) ?? 'null');
  } catch {
    return DEFAULT_THEME;
  }
  if (typeof value !== 'object' || value === null) return DEFAULT_THEME;
  const { style, custom, base } = value as Record<string, unknown>;
  if (isStyle(style)) return { style };
  const accent = (custom as { accent?: unknown } | undefined)?.accent;
  if (style === 'custom' && typeof accent === 'string' && COLOUR.test(accent.toLowerCase())) {
    return { style: 'custom', custom: { accent: accent.toLowerCase() }, base: isStyle(base) ? base : 'quiet' };
  }
  return DEFAULT_THEME;
}

export function keepTheme(storage: Storage | null, theme: ThemeRecord): void {
  try {
    storage?.setItem(THEME_KEY, JSON.stringify(theme));
  } catch {
    // Only the next start forgets it.
  }
}

function channels(colour: string): [number, number, number] {
  const value = Number.parseInt(colour.slice(1), 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
}

function hex(rgb: [number, number, number]): string {
  return `#${rgb.map((channel) => Math.round(channel).toString(16).padStart(2, '0')).join('')}`;
}

// A custom accent for dark surfaces: mixed halfway toward white, readable on a dark bar.
export function lighten(colour: string, amount = 0.45): string {
  return hex(channels(colour).map((channel) => channel + (255 - channel) * amount) as [
    number,
    number,
    number,
  ]);
}

export function themeColors(theme: ThemeRecord): ThemeColors {
  if (theme.style !== 'custom' || !theme.custom) {
    return STYLE_COLORS[theme.style === 'custom' ? 'quiet' : theme.style];
  }
  const base = STYLE_COLORS[theme.base ?? 'quiet'];
  return { ...base, accentLight: theme.custom.accent, accentDark: lighten(theme.custom.accent) };
}

export function prefersDark(win: Window | undefined = globalThis.window): boolean {
  try {
    return win?.matchMedia?.('(prefers-color-scheme: dark)').matches ?? false;
  } catch {
    return false;
  }
}

// Marks the page: "data-theme" the chosen appearance, "data-style" the theme style and
// "data-scheme" the scheme in effect, and paints its background; a custom accent overrides the
// style's. The colour-scheme script runs this before the first paint (boot/scheme.ts).
export function applyAppearance(
  doc: Document,
  appearance: Appearance,
  theme: ThemeRecord,
  dark: boolean = prefersDark(doc.defaultView ?? undefined),
): void {
  const root = doc.documentElement;
  root.setAttribute('data-theme', appearance);
  root.setAttribute('data-style', theme.style === 'custom' ? (theme.base ?? 'quiet') : theme.style);
  const scheme = appearance === 'system' ? (dark ? 'dark' : 'light') : appearance;
  root.setAttribute('data-scheme', scheme);
  const colors = themeColors(theme);
  // The page behind everything, also where the app has drawn nothing yet.
  root.style.backgroundColor = scheme === 'dark' ? colors.barDark : colors.barLight;
  // Words on a custom accent are black or white, whichever reads better on it.
  const custom: Array<[string, string]> = [
    ['--accent-light', colors.accentLight],
    ['--accent-dark', colors.accentDark],
    ['--accent-text-light', markColour(colors.accentLight)],
    ['--accent-text-dark', markColour(colors.accentDark)],
  ];
  for (const [name, value] of custom) {
    if (theme.style === 'custom') root.style.setProperty(name, value);
    else root.style.removeProperty(name);
  }
}

// Before the first render: what the person chose last time, following the system as it changes.
export function applyStoredAppearance(doc: Document, storage: Storage | null): void {
  const apply = () => applyAppearance(doc, readAppearance(storage), readTheme(storage));
  apply();
  try {
    doc.defaultView?.matchMedia?.('(prefers-color-scheme: dark)').addEventListener('change', apply);
  } catch {
    // An engine without the query keeps the scheme of the start.
  }
}
