import { afterEach, describe, expect, it, vi } from 'vitest';

const drawn = vi.hoisted(() => ({ png: 'iVBORdrawn' as string | null, urls: [] as string[] }));
vi.mock('../icons/builtIn', () => ({
  drawnIconPng: async (url: string) => {
    drawn.urls.push(url);
    return drawn.png;
  },
}));

const { NO_HANDOFF, openApp, pinShortcut } = await import('./opener');

function shell() {
  const calls: Array<[string, unknown]> = [];
  const call = vi.fn(async (command: string, args?: object) => {
    calls.push([command, args]);
    return command === 'pin_shortcut' ? true : command === 'list_apps' ? [] : null;
  });
  return { call, calls };
}

afterEach(() => {
  drawn.png = 'iVBORdrawn';
  drawn.urls = [];
});

describe('the icon handed to the shell', () => {
  it('is the built-in SVG drawn as a PNG when the app has none of its own', async () => {
    const { call, calls } = shell();
    await openApp({ call, handoff: NO_HANDOFF }, {
      slug: 'notes',
      name: 'Notes',
      userMade: false,
      iconSvg: '/assets/icon-0123456789abcdef.svg',
    });
    expect(drawn.urls).toEqual(['/assets/icon-0123456789abcdef.svg']);
    expect(calls).toEqual([
      ['keep_icon', { slug: 'notes', png: 'iVBORdrawn' }],
      ['open_app', { slug: 'notes' }],
    ]);
  });

  it('is the app\'s own PNG when it has one, and nothing when drawing fails', async () => {
    const own = shell();
    expect(
      await pinShortcut(own.call, { slug: 'u-mine', name: 'Mine', userMade: true, iconPng: 'iVBORown', iconSvg: '/x.svg' }),
    ).toBe(true);
    expect(own.calls[0]).toEqual(['keep_icon', { slug: 'u-mine', png: 'iVBORown' }]);
    expect(drawn.urls).toEqual([]);

    drawn.png = null;
    const failed = shell();
    await openApp({ call: failed.call, handoff: NO_HANDOFF }, {
      slug: 'notes',
      name: 'Notes',
      userMade: false,
      iconSvg: '/x.svg',
    });
    expect(failed.calls.map(([command]) => command)).toEqual(['open_app']);
  });
});
