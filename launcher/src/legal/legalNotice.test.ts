import { describe, expect, it } from 'vitest';
import { memoryStorage } from '../loops/testKit';
import { LEGAL_NOTICE_KEY, closeLegalNotice, legalDayText, legalNoticeDue } from './legalNotice';

describe('the legal-change notice', () => {
  // [case, day kept, due]
  it.each<[string, string | null, boolean]>([
    ['never closed', null, true],
    ['closed for an earlier change', '2025-06-01', true],
    ['closed for this change', '2025-11-01', false],
    ['closed for a later change (a newer launcher ran here)', '2026-01-15', false],
    ['something that is not a day', 'yes', false],
  ])('%s', (_name, kept, due) => {
    const storage = memoryStorage(kept === null ? {} : { [LEGAL_NOTICE_KEY]: kept });
    expect(legalNoticeDue(storage, '2025-11-01')).toBe(due);
  });

  it('stays closed once closed, until the next change', () => {
    const storage = memoryStorage();
    closeLegalNotice(storage, '2025-11-01');
    expect(storage.getItem(LEGAL_NOTICE_KEY)).toBe('2025-11-01');
    expect(legalNoticeDue(storage, '2025-11-01')).toBe(false);
    expect(legalNoticeDue(storage, '2026-02-01')).toBe(true);
  });

  it('is due when storage cannot be read, and closing then does not throw', () => {
    expect(legalNoticeDue(null)).toBe(true);
    expect(() => closeLegalNotice(null)).not.toThrow();
  });

  it('writes the day in the person\'s language, as that calendar day', () => {
    expect(legalDayText('2025-11-01', 'en')).toBe('November 1, 2025');
    expect(legalDayText('2025-11-01', 'de')).toBe('1. November 2025');
  });
});
