import { describe, expect, it } from 'vitest';
import { contrast, markColour } from '../settings/contrast';
import { letterBackground, letterMark } from './letterIcon';

describe('letter icons', () => {
  it.each([
    ['Converter', 'Co'],
    ['Calculator', 'Ca'],
    ['Colour Picker', 'CP'],
    ['QR Maker', 'QM'],
    ["Ada's Tasks", 'AS'],
    ['  élan vital ', 'ÉV'],
    ['!!!', ''],
  ])('marks %j as %j', (name, mark) => {
    expect(letterMark(name)).toBe(mark);
  });

  it('tells apart the tools that share a first letter', () => {
    const marks = ['Converter', 'Calculator', 'Colour Picker'].map(letterMark);
    expect(new Set(marks).size).toBe(3);
  });

  it('writes the mark at 4.5:1 or more on any colour', () => {
    for (let value = 0; value < 0x1000000; value += 0x010305) {
      const background = `#${value.toString(16).padStart(6, '0')}`;
      expect(contrast(background, markColour(background)), background).toBeGreaterThanOrEqual(4.5);
    }
  });

  it.each([
    ['#7d92ff', '#000000'],
    ['#263238', '#ffffff'],
    ['#ff7043', '#000000'],
  ])('writes on %s in %s', (background, mark) => {
    expect(markColour(background)).toBe(mark);
  });

  it('gives an app without a colour one of its own, the same every time', () => {
    expect(letterBackground('', 'notes')).toBe(letterBackground('', 'notes'));
    expect(letterBackground('#ABCDEF', 'notes')).toBe('#abcdef');
    expect(letterBackground('red', 'notes')).toMatch(/^#[0-9a-f]{6}$/);
  });
});
