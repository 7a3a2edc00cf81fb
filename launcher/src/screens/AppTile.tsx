import { memo, startTransition, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useActions } from './actions';
import { afterNextPaint } from './frames';
import type { Launchable } from './launchable';

function initial(name: string): string {
  const first = name.trim().codePointAt(0);
  return first === undefined ? '' : String.fromCodePoint(first).toLocaleUpperCase();
}

export function AppIcon({ item, size = 48 }: { item: Launchable; size?: number }) {
  if (item.icon) {
    return (
      <img
        className="app-icon"
        src={item.icon}
        alt=""
        width={size}
        height={size}
        loading="lazy"
        decoding="async"
      />
    );
  }
  return (
    <span
      className="app-icon app-icon--letter"
      aria-hidden="true"
      style={item.themeColor ? { backgroundColor: item.themeColor } : undefined}
    >
      {initial(item.name)}
    </span>
  );
}

interface AppTileProps {
  item: Launchable;
  note?: string | null;
  selected?: boolean;
  id?: string;
}

// One app: the whole tile opens it; pinning and the shortcut sit beside.
export const AppTile = memo(function AppTile({ item, note, selected, id }: AppTileProps) {
  const { t } = useTranslation();
  const actions = useActions();
  const pinned = actions.isPinned(item.slug);
  const pinLabel = t(pinned ? 'catalog.unpin' : 'catalog.pin', { name: item.name });
  const shortcutKey = actions.shortcutPlace === 'menu' ? 'catalog.pinToMenu' : 'catalog.pinToDesktop';
  const shortcutLabel = t(shortcutKey, { name: item.name });
  return (
    <li className={selected ? 'tile tile--selected' : 'tile'} id={id} data-slug={item.slug}>
      <button
        type="button"
        className="tile__open"
        onClick={() => actions.open(item)}
        aria-describedby={note || item.description ? `${item.slug}-about` : undefined}
      >
        <AppIcon item={item} />
        {/* A name runs and is cut in its own script's direction, whatever the page's. */}
        <span className="tile__name" dir="auto">
          {item.name}
        </span>
      </button>
      {(note || item.description) && (
        <span className="tile__about" id={`${item.slug}-about`}>
          {note || item.description}
        </span>
      )}
      <span className="tile__actions">
        <button
          type="button"
          className="tile__action"
          aria-pressed={pinned}
          aria-label={pinLabel}
          title={pinLabel}
          onClick={() => actions.togglePin(item)}
        >
          <span aria-hidden="true">{pinned ? '★' : '☆'}</span>
        </button>
        <button
          type="button"
          className="tile__action"
          aria-label={shortcutLabel}
          title={shortcutLabel}
          onClick={() => actions.addShortcut(item)}
        >
          <span aria-hidden="true">⊕</span>
        </button>
      </span>
    </li>
  );
});

// A screenful of tiles comes at once; the rest of a long list follows in the background, so a
// catalogue of a thousand apps neither holds up the first frame nor the keys meanwhile.
export const FIRST_TILES = 48;

// The first `first` items of `items` at once, all of them once the browser has painted those. A
// list with other items (another search keystroke) starts again from its first screenful; the
// same items in a new array (a keystroke that keeps the results) stay whole.
export function useScreenfulFirst<T>(items: readonly T[], first: number): readonly T[] {
  const [complete, setComplete] = useState<readonly T[] | null>(null);
  const long = items.length > first;
  const whole = !long || (complete !== null && sameItems(complete, items));
  useEffect(() => {
    if (whole) return;
    return afterNextPaint(() => startTransition(() => setComplete(items)));
  }, [items, whole]);
  return whole ? items : items.slice(0, first);
}

function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((item, at) => item === b[at]);
}

export function TileGrid({ items, label }: { items: readonly Launchable[]; label: string }) {
  const shown = useScreenfulFirst(items, FIRST_TILES);
  return (
    <ul className="tiles" aria-label={label}>
      {shown.map((item) => (
        <AppTile key={item.slug} item={item} />
      ))}
    </ul>
  );
}
