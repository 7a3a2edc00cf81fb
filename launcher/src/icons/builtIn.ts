// The launcher's built-in icons: catalogue apps it knows and the maker's own tools, drawn by
// tools/draw_icons.py. Shown instead of fetching an icon, and handed to the shell (keep_icon) as a
// PNG drawn from the SVG.

const CATALOG = import.meta.glob('./catalog/*.svg', { eager: true, query: '?url', import: 'default' });
const TOOLS = import.meta.glob('./tools/*.svg', { eager: true, query: '?url', import: 'default' });

function bySlug(files: Record<string, string>): ReadonlyMap<string, string> {
  return new Map(
    Object.entries(files).map(([path, url]) => [path.slice(path.lastIndexOf('/') + 1, -'.svg'.length), url]),
  );
}

const CATALOG_ICONS = bySlug(CATALOG);
const TOOL_ICONS = bySlug(TOOLS);

// The built-in icon's address for a catalogue slug, or null.
export function builtInIcon(slug: string): string | null {
  return CATALOG_ICONS.get(slug) ?? null;
}

// The icon of one of the maker's own tools ("app-builder", "account"), or null.
export function toolIcon(name: string): string | null {
  return TOOL_ICONS.get(name) ?? null;
}

export function builtInSlugs(): string[] {
  return [...CATALOG_ICONS.keys()].sort();
}

// The side of the square a built-in icon is drawn on for the shell's windows and shortcuts.
export const KEPT_ICON_SIZE = 288;

// A built-in icon as Base64 PNG of KEPT_ICON_SIZE square; null when the page cannot draw it.
export async function drawnIconPng(url: string, doc: Document = document): Promise<string | null> {
  try {
    const image = new Image(KEPT_ICON_SIZE, KEPT_ICON_SIZE);
    image.src = url;
    await image.decode();
    const canvas = doc.createElement('canvas');
    canvas.width = KEPT_ICON_SIZE;
    canvas.height = KEPT_ICON_SIZE;
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.drawImage(image, 0, 0, KEPT_ICON_SIZE, KEPT_ICON_SIZE);
    const data = canvas.toDataURL('image/png');
    const comma = data.indexOf(',');
    return data.startsWith('data:image/png;base64,') ? data.slice(comma + 1) : null;
  } catch {
    return null;
  }
}
