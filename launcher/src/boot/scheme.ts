// The colour-scheme script (/corvella-scheme-(hash).js): a classic script in the page's head that
// runs before the first paint. It reads the stored appearance and theme and marks the page with
// them (and its background), so a dark launcher never shows a light frame first.
import { applyAppearance, readAppearance, readTheme } from '../settings/appearance';

export function applyStoredScheme(doc: Document, storage: Storage | null): void {
  applyAppearance(doc, readAppearance(storage), readTheme(storage));
}

function pageStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

if (typeof document !== 'undefined') applyStoredScheme(document, pageStorage());
