// Whether the user lets the launcher run analytics. Where the law wants a question first (the
// time zones of Europe and of the Atlantic islands that belong to it), the launcher asks; elsewhere
// it runs unless the user said no.

export const CONSENT_KEY = 'corvella-analytics';

export type Consent = 'granted' | 'denied' | 'ask';

const ASKING_ZONES = new Set([
  'Atlantic/Reykjavik',
  'Atlantic/Canary',
  'Atlantic/Madeira',
  'Atlantic/Azores',
  'Atlantic/Faroe',
  'Atlantic/Faeroe',
]);

export function asksFirst(timeZone: string): boolean {
  return timeZone.startsWith('Europe/') || ASKING_ZONES.has(timeZone);
}

export function systemTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? '';
  } catch {
    return '';
  }
}

export function storedConsent(storage: Storage | null): 'granted' | 'denied' | null {
  try {
    const value = storage?.getItem(CONSENT_KEY);
    return value === 'granted' || value === 'denied' ? value : null;
  } catch {
    return null;
  }
}

export function initialConsent(storage: Storage | null, timeZone: string): Consent {
  const stored = storedConsent(storage);
  if (stored) return stored;
  return asksFirst(timeZone) ? 'ask' : 'granted';
}

export function keepConsent(storage: Storage | null, consent: 'granted' | 'denied'): void {
  try {
    storage?.setItem(CONSENT_KEY, consent);
  } catch {
    // Asked again at the next start.
  }
}
