import { describe, expect, it, vi } from 'vitest';
import { readUserApps, shellUserApps, userAppIcon } from './userApps';

describe("the person's own apps", () => {
  it('reads the list leniently and hands only apps with a shell part to the shell', () => {
    const apps = readUserApps([
      {
        slug: 'u-timer',
        name: ' Timer ',
        category: 'game',
        themeColor: '#A1B2C3',
        status: 'live',
        shell: { device: ['device:notify.ask', 3], presentation: { kind: 'app' } },
      },
      { slug: 'u-draft', name: 'Draft', category: 'tool', status: 'draft' },
      { slug: 'notes', name: 'Not mine' },
      { slug: 'u-timer', name: 'Again' },
      'text',
    ]);
    expect(apps.map((app) => [app.slug, app.name, app.category, app.status])).toEqual([
      ['u-timer', 'Timer', 'game', 'live'],
      ['u-draft', 'Draft', 'app', 'draft'],
    ]);
    expect(shellUserApps(apps)).toEqual([
      {
        slug: 'u-timer',
        name: 'Timer',
        category: 'game',
        themeColor: '#A1B2C3',
        device: ['device:notify.ask'],
        presentation: { kind: 'app' },
      },
    ]);
  });

  it.each([
    ['a PNG', [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1], 'iVBORw0KGgoB'],
    ['no icon', null, null],
    ['not a PNG', [1, 2, 3, 4, 5, 6, 7, 8, 9], null],
    ['bytes out of range', [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 256], null],
  ])('turns app_icon answering %s into Base64 or nothing', async (_what, answer, expected) => {
    const call = vi.fn(async () => answer);
    expect(await userAppIcon(call, 'u-timer')).toBe(expected);
    expect(call).toHaveBeenCalledWith('app_icon', { slug: 'u-timer' });
  });
});
