import type { CatalogEntry, Opens } from '../catalog/entries';
import type { UserApp } from '../build/userApps';
import { builtInIcon, toolIcon } from '../icons/builtIn';

// Anything the screens can open: a catalogue entry or one of the person's own apps.
export interface Launchable {
  slug: string;
  name: string;
  kind: 'app' | 'game' | 'tool';
  userMade: boolean;
  description: string;
  // An address the page may load (https on the app's origin, or a data URL), or empty.
  icon: string;
  themeColor: string;
  // Base64 PNG handed to the shell for window and shortcut icons.
  iconPng: string | null;
  // A built-in SVG icon, drawn as the PNG for the shell when the app opens or is pinned.
  iconSvg?: string | null;
  // Whether it opens in this shell, and where it works otherwise.
  opens: Opens;
  runsOn: readonly string[];
}

// Where an app works when not here: the tile says so, and opening it explains instead.
export type NotHere = 'update' | 'phone' | 'browser' | 'computer';

export function notHere(item: Pick<Launchable, 'opens' | 'runsOn'>): NotHere | null {
  if (item.opens === 'here') return null;
  if (item.opens === 'update') return 'update';
  if (item.opens === 'browser') return 'browser';
  return item.runsOn.includes('phone') && !item.runsOn.includes('desktop') ? 'phone' : 'computer';
}

// One object per catalogue entry: a list rebuilt for every search keystroke hands its tiles the
// very items they had, so the tiles that stay need no new render.
const fromEntries = new WeakMap<CatalogEntry, Launchable>();

export function fromEntry(entry: CatalogEntry): Launchable {
  let item = fromEntries.get(entry);
  if (!item) {
    const builtIn = builtInIcon(entry.slug) ?? toolIcon(entry.slug);
    item = {
      slug: entry.slug,
      name: entry.name,
      kind: entry.kind,
      userMade: false,
      description: entry.description,
      icon: builtIn ?? entry.icon,
      themeColor: entry.themeColor,
      iconPng: null,
      iconSvg: builtIn,
      opens: entry.opens,
      runsOn: entry.runsOn,
    };
    fromEntries.set(entry, item);
  }
  return item;
}

export function fromUserApp(app: UserApp, iconPng: string | null): Launchable {
  return {
    slug: app.slug,
    name: app.name,
    kind: app.category,
    userMade: true,
    description: '',
    icon: iconPng ? `data:image/png;base64,${iconPng}` : '',
    themeColor: app.themeColor,
    iconPng,
    opens: 'here',
    runsOn: ['desktop'],
  };
}
