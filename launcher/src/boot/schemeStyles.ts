import { STYLE_COLORS, THEME_STYLES } from '../settings/appearance';

// The colour-scheme style sheet (/corvella-scheme-(hash).css), written by the build from the
// themes' colours so the two never part. Loaded before the first paint with the colour-scheme
// script, it paints the page's background in the scheme the script chose, and in the system's
// scheme when the script could not run.
export function schemeStyleSheet(): string {
  const quiet = STYLE_COLORS.quiet;
  const rules = [
    `:root{color-scheme:light dark;background-color:${quiet.barLight}}`,
    `:root[data-scheme='light']{color-scheme:light}`,
    `:root[data-scheme='dark']{color-scheme:dark;background-color:${quiet.barDark}}`,
    `@media (prefers-color-scheme:dark){:root:not([data-scheme]){background-color:${quiet.barDark}}}`,
  ];
  for (const style of THEME_STYLES) {
    if (style === 'quiet') continue;
    const colors = STYLE_COLORS[style];
    rules.push(`:root[data-scheme='light'][data-style='${style}']{background-color:${colors.barLight}}`);
    rules.push(`:root[data-scheme='dark'][data-style='${style}']{background-color:${colors.barDark}}`);
  }
  return `${rules.join('\n')}\n`;
}
