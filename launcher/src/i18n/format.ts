import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { localeOf } from './index';

// Dates, times and numbers as the platform writes them in the person's language (Intl), never
// spelled out by hand: word order, digits ("٣" in Arabic, "৩" in Bengali) and calendars differ.

const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const WEEK = 7 * DAY;
const MONTH = 30 * DAY;
const YEAR = 365 * DAY;

// The unit a person would name an age in: "2 hours ago" rather than "130 minutes ago".
const UNITS: ReadonlyArray<[Intl.RelativeTimeFormatUnit, number, number]> = [
  // [unit, its length, used below this distance]
  ['second', SECOND, 45 * SECOND],
  ['minute', MINUTE, 45 * MINUTE],
  ['hour', HOUR, 22 * HOUR],
  ['day', DAY, 6 * DAY],
  ['week', WEEK, 4 * WEEK],
  ['month', MONTH, 11 * MONTH],
  ['year', YEAR, Infinity],
];

// "5 minutes ago", "yesterday", "in 2 days"; a moment under 45 s away is "now".
export function formatRelativeTime(when: number, now: number, locale: string): string {
  const distance = when - now;
  const format = new Intl.RelativeTimeFormat(locale, { numeric: 'auto' });
  const [unit, length] = UNITS.find(([, , below]) => Math.abs(distance) < below)!;
  const amount = unit === 'second' ? 0 : Math.round(distance / length);
  return format.format(amount === 0 ? 0 : amount, unit);
}

export function formatDate(
  when: Date | number,
  locale: string,
  options: Intl.DateTimeFormatOptions = { dateStyle: 'medium' },
): string {
  return new Intl.DateTimeFormat(locale, options).format(when);
}

export function formatTime(when: Date | number, locale: string): string {
  return new Intl.DateTimeFormat(locale, { timeStyle: 'short' }).format(when);
}

export function formatNumber(value: number, locale: string): string {
  return new Intl.NumberFormat(locale).format(value);
}

export interface Formatters {
  locale: string;
  date(when: Date | number, options?: Intl.DateTimeFormatOptions): string;
  time(when: Date | number): string;
  relative(when: number, now?: number): string;
  number(value: number): string;
}

// The formatters of the language the screens speak now.
export function useFormat(): Formatters {
  const { i18n } = useTranslation();
  const locale = localeOf(i18n);
  return useMemo(
    () => ({
      locale,
      date: (when, options) => formatDate(when, locale, options),
      time: (when) => formatTime(when, locale),
      relative: (when, now = Date.now()) => formatRelativeTime(when, now, locale),
      number: (value) => formatNumber(value, locale),
    }),
    [locale],
  );
}
