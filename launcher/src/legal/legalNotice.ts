// The notice that the maker's terms or privacy policy changed, shown on Home until the person
// closes it. The day of the change comes with the launcher's build; closing keeps that day, so a
// later change brings the notice back.

export const LEGAL_NOTICE_KEY = 'corvella:home:legal-notice:v1';

// The day of the latest change people are told about (YYYY-MM-DD).
export const LEGAL_CHANGED_ON = '2025-11-01';

const DAY = /^\d{4}-\d{2}-\d{2}$/;

export function legalNoticeDue(storage: Storage | null, changedOn: string = LEGAL_CHANGED_ON): boolean {
  let closed: string | null = null;
  try {
    closed = storage?.getItem(LEGAL_NOTICE_KEY) ?? null;
  } catch {
    closed = null;
  }
  // A day kept by a newer launcher (or any text that is not a day) counts as this one closed.
  if (closed !== null && !DAY.test(closed)) return false;
  return closed === null || closed < changedOn;
}

export function closeLegalNotice(storage: Storage | null, changedOn: string = LEGAL_CHANGED_ON): void {
  try {
    storage?.setItem(LEGAL_NOTICE_KEY, changedOn);
  } catch {
    // Shown again at the next start.
  }
}

// The day as people of the language write it, read as that calendar day wherever they are.
export function legalDayText(changedOn: string, language: string): string {
  const [year, month, day] = changedOn.split('-').map(Number);
  const date = new Date(Date.UTC(year!, month! - 1, day!));
  try {
    return new Intl.DateTimeFormat(language, { dateStyle: 'long', timeZone: 'UTC' }).format(date);
  } catch {
    return changedOn;
  }
}
