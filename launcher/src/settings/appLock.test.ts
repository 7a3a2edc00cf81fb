import { describe, expect, it } from 'vitest';
import { memoryStorage } from '../loops/testKit';
import { checkLockCode, isLockCode, keepLockRecord, lockedSlugs, makeLockRecord, readLockRecord } from './appLock';

describe('app lock', () => {
  it('keeps only a salted digest and accepts exactly the code it was made from', async () => {
    const storage = memoryStorage();
    const record = await makeLockRecord('123456', 1000);
    keepLockRecord(storage, 'notes', record);
    expect(storage.getItem('corvella:lock:notes')).not.toContain('123456');
    const read = readLockRecord(storage, 'notes')!;
    expect(await checkLockCode(read, '123456')).toBe(true);
    for (const wrong of ['123457', '12345', '1234567', 'abcdef', '']) {
      expect(await checkLockCode(read, wrong)).toBe(false);
    }
    expect((await makeLockRecord('123456', 1000)).salt).not.toBe(record.salt);
  });

  it('lists locked apps and ignores damaged records', () => {
    const storage = memoryStorage();
    storage.setItem('corvella:lock:broken', '{"v":1}');
    storage.setItem('corvella:lock:text', 'not json');
    storage.setItem('corvella:lock:ok', JSON.stringify({ v: 1, salt: 'AA==', hash: 'AA==', iterations: 1 }));
    storage.setItem('corvella:other', 'x');
    expect(lockedSlugs(storage)).toEqual(['ok']);
    keepLockRecord(storage, 'ok', null);
    expect(lockedSlugs(storage)).toEqual([]);
  });

  it.each([
    ['000000', true],
    ['12345', false],
    ['12345a', false],
    ['１２３４５６', false],
  ])('takes %j as a code: %s', (code, expected) => {
    expect(isLockCode(code)).toBe(expected);
  });
});
