// Whether an element's row runs right to left: the nearest ancestor that fixes a direction says so
// (the page's own `dir` for the person's language). Arrow keys follow what the eye sees, so in a
// right-to-left row the left arrow moves forward.
export function runsRightToLeft(element: Element): boolean {
  return element.closest('[dir="rtl"], [dir="ltr"]')?.getAttribute('dir') === 'rtl';
}
