import { describe, expect, it } from 'vitest';
import fixture from '../../../tests/e2e/mock/fixture.json';
import { builtInIcon, builtInSlugs, toolIcon } from './builtIn';

describe('the built-in icons', () => {
  it('cover every catalogue app of the stand-in services', () => {
    const slugs = (fixture as { apps: Array<{ slug: string }> }).apps.map((app) => app.slug).sort();
    expect(builtInSlugs()).toEqual(slugs);
    for (const slug of slugs) expect(builtInIcon(slug), slug).toMatch(/\.svg$/);
  });

  it('know the two tools of the maker and nothing else', () => {
    expect(toolIcon('app-builder')).toMatch(/\.svg$/);
    expect(toolIcon('account')).toMatch(/\.svg$/);
    expect(toolIcon('notes')).toBeNull();
    expect(builtInIcon('app-builder')).toBeNull();
    expect(builtInIcon('no-such-app')).toBeNull();
  });
});
