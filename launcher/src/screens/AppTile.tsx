import {
  memo,
  startTransition,
  useCallback,
  useEffect,
  useRef,
  useState,
  type KeyboardEvent,
} from 'react';
import { useTranslation } from 'react-i18next';
import { PIN_WAITS_ID, useActions } from './actions';
import { afterNextPaint } from './frames';
import { markColour } from '../settings/contrast';
import { letterBackground, letterMark } from './letterIcon';
import { notHere, type Launchable } from './launchable';
import { runsRightToLeft } from './direction';

const ICON_SIZE = 48;

export function AppIcon({ item, size = ICON_SIZE }: { item: Launchable; size?: number }) {
  if (item.icon) {
    return (
      <img
        className="app-icon"
        src={item.icon}
        alt=""
        width={size}
        height={size}
        // The style sheet draws icons at the tile's size; a smaller one says so itself, as the
        // letter icon beside it does.
        style={size === ICON_SIZE ? undefined : { width: size, height: size }}
        loading="lazy"
        decoding="async"
      />
    );
  }
  const background = letterBackground(item.themeColor, item.slug);
  return (
    <span
      className="app-icon app-icon--letter"
      aria-hidden="true"
      style={{ backgroundColor: background, color: markColour(background), width: size, height: size }}
    >
      {letterMark(item.name)}
    </span>
  );
}

interface AppTileProps {
  item: Launchable;
  note?: string | null;
  selected?: boolean;
  id?: string;
  // Whether the tile's open button is the grid's one Tab stop.
  current?: boolean;
  menuOpen?: boolean;
  onMenu?(slug: string | null): void;
}

// One app: the whole tile opens it; pinning and the shortcut sit in its action row. Within a grid
// only one tile takes the Tab key; the arrows move between tiles, and the context-menu key (or
// Shift+F10) offers the tile's actions.
export const AppTile = memo(function AppTile({ item, note, selected, id, current = true, menuOpen, onMenu }: AppTileProps) {
  const { t } = useTranslation();
  const actions = useActions();
  const pinned = actions.isPinned(item.slug);
  const pinLabel = t(pinned ? 'catalog.unpin' : 'catalog.pin', { name: item.name });
  const pinHint = actions.canPin ? pinLabel : t('catalog.pinWaits');
  const shortcutKey = actions.shortcutPlace === 'menu' ? 'catalog.pinToMenu' : 'catalog.pinToDesktop';
  const shortcutLabel = t(shortcutKey, { name: item.name });
  const elsewhere = notHere(item);
  const about = note || item.description;
  const describedBy = [elsewhere && `${item.slug}-where`, about && `${item.slug}-about`].filter(Boolean).join(' ');
  return (
    <li
      className={`tile${selected ? ' tile--selected' : ''}${menuOpen ? ' tile--menu' : ''}`}
      id={id}
      data-slug={item.slug}
      data-elsewhere={elsewhere ?? undefined}
      onContextMenu={
        onMenu
          ? (event) => {
              event.preventDefault();
              onMenu(item.slug);
            }
          : undefined
      }
    >
      <button
        type="button"
        className="tile__open"
        tabIndex={current ? 0 : -1}
        onClick={() => actions.open(item)}
        aria-describedby={describedBy || undefined}
        aria-keyshortcuts={onMenu ? 'Shift+F10' : undefined}
      >
        <AppIcon item={item} />
        {/* A name runs and is cut in its own script's direction, whatever the page's. */}
        <span className="tile__name" dir="auto" title={item.name}>
          {item.name}
        </span>
      </button>
      {about && (
        <span className="tile__about" id={`${item.slug}-about`}>
          {about}
        </span>
      )}
      <span className="tile__footer">
        {elsewhere && (
          <span className="tile__where" id={`${item.slug}-where`}>
            {t(`notHere.badge.${elsewhere}`)}
          </span>
        )}
        <span className="tile__actions">
          <button
            type="button"
            className="tile__action"
            tabIndex={-1}
            aria-pressed={pinned}
            aria-label={pinLabel}
            aria-disabled={!actions.canPin}
            aria-describedby={actions.canPin ? undefined : PIN_WAITS_ID}
            title={pinHint}
            data-waiting={actions.canPin ? undefined : ''}
            onClick={() => actions.canPin && actions.togglePin(item)}
          >
            <span className="tile__glyph tile__glyph--pin" aria-hidden="true" />
          </button>
          {!elsewhere && (
            <button
              type="button"
              className="tile__action"
              tabIndex={-1}
              aria-label={shortcutLabel}
              title={shortcutLabel}
              onClick={() => actions.addShortcut(item)}
            >
              <span className="tile__glyph tile__glyph--shortcut" aria-hidden="true" />
            </button>
          )}
        </span>
      </span>
      {menuOpen && onMenu && <TileMenu item={item} onClose={() => onMenu(null)} />}
    </li>
  );
});

// The tile's actions for the keyboard: Up and Down move, Enter chooses, Escape goes back. The
// focus starts on the first item even when it waits (it says why), so Enter never reaches an item
// the person did not come to.
function TileMenu({ item, onClose }: { item: Launchable; onClose(): void }) {
  const { t } = useTranslation();
  const actions = useActions();
  const menu = useRef<HTMLDivElement>(null);
  const pinned = actions.isPinned(item.slug);
  const pinLabel = t(pinned ? 'catalog.unpin' : 'catalog.pin', { name: item.name });
  const elsewhere = notHere(item);
  const shortcutKey = actions.shortcutPlace === 'menu' ? 'catalog.pinToMenu' : 'catalog.pinToDesktop';

  useEffect(() => {
    menu.current?.querySelector<HTMLElement>('[role=menuitem]')?.focus();
  }, []);

  const back = () => {
    onClose();
    const tile = menu.current?.closest('.tile');
    tile?.querySelector<HTMLElement>('.tile__open')?.focus();
  };
  const choose = (run: () => void) => {
    run();
    back();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    event.stopPropagation();
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role=menuitem]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      items[(at + step + items.length) % items.length]?.focus();
    } else if (event.key === 'Escape' || event.key === 'Tab') {
      event.preventDefault();
      back();
    }
  };
  return (
    <div
      ref={menu}
      className="tile-menu"
      role="menu"
      aria-label={t('catalog.actions', { name: item.name })}
      onKeyDown={onKeyDown}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) onClose();
      }}
    >
      <button
        type="button"
        role="menuitem"
        className="tile-menu__item"
        tabIndex={-1}
        aria-label={pinLabel}
        aria-disabled={!actions.canPin}
        aria-describedby={actions.canPin ? undefined : MENU_WAITS_ID}
        onClick={() => actions.canPin && choose(() => actions.togglePin(item))}
      >
        {pinLabel}
        {!actions.canPin && (
          <span className="tile-menu__why" id={MENU_WAITS_ID}>
            {t('catalog.pinWaits')}
          </span>
        )}
      </button>
      {!elsewhere && (
        <button
          type="button"
          role="menuitem"
          className="tile-menu__item"
          tabIndex={-1}
          onClick={() => choose(() => actions.addShortcut(item))}
        >
          {t(shortcutKey, { name: item.name })}
        </button>
      )}
    </div>
  );
}

// Only one tile's menu is open at a time.
const MENU_WAITS_ID = 'tile-menu-waits';

// Why every pin control waits, named by their descriptions; one for the whole page.
export function PinWaitsNote() {
  const { t } = useTranslation();
  return (
    <span id={PIN_WAITS_ID} hidden>
      {t('catalog.pinWaits')}
    </span>
  );
}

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

// How many tiles one row of the grid holds, as laid out now.
function columnsOf(list: HTMLElement): number {
  const columns = getComputedStyle(list).gridTemplateColumns;
  const count = columns && columns !== 'none' ? columns.trim().split(/\s+/).length : 1;
  return Math.max(1, count);
}

// Where an arrow key moves from tile `at` of `count`, or null for a key the grid leaves alone.
export function gridStep(key: string, at: number, count: number, columns: number, rtl: boolean): number | null {
  const forward = rtl ? 'ArrowLeft' : 'ArrowRight';
  const backward = rtl ? 'ArrowRight' : 'ArrowLeft';
  let next: number;
  if (key === forward) next = at + 1;
  else if (key === backward) next = at - 1;
  else if (key === 'ArrowDown') next = at + columns;
  else if (key === 'ArrowUp') next = at - columns;
  else if (key === 'Home') next = 0;
  else if (key === 'End') next = count - 1;
  else return null;
  return Math.min(Math.max(next, 0), count - 1);
}

interface TileGridProps {
  items: readonly Launchable[];
  label: string;
  notes?: ReadonlyMap<string, string>;
  className?: string;
  id?: string;
  // Search: the row its field's arrows chose, and the ids that name each row.
  selected?: string | null;
  rowId?(slug: string): string;
  // How many tiles come in the first frame.
  first?: number;
}

// A grid of tiles that is one Tab stop: the arrows, Home and End move between its tiles.
export function TileGrid({
  items,
  label,
  notes,
  className = 'tiles',
  id,
  selected,
  rowId,
  first = FIRST_TILES,
}: TileGridProps) {
  const shown = useScreenfulFirst(items, first);
  const [active, setActive] = useState<string | null>(null);
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const list = useRef<HTMLUListElement>(null);
  const current = active !== null && shown.some((item) => item.slug === active) ? active : (shown[0]?.slug ?? null);

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLUListElement>) => {
      const element = list.current;
      const target = event.target as HTMLElement;
      if (!element || !target.classList.contains('tile__open')) return;
      const tiles = [...element.querySelectorAll<HTMLElement>(':scope > .tile')];
      const at = tiles.findIndex((tile) => tile.contains(target));
      if (at < 0) return;
      if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
        event.preventDefault();
        setMenuFor(tiles[at]!.dataset.slug ?? null);
        return;
      }
      if (event.altKey || event.ctrlKey || event.metaKey) return;
      const next = gridStep(event.key, at, tiles.length, columnsOf(element), runsRightToLeft(element));
      if (next === null) return;
      event.preventDefault();
      const tile = tiles[next]!;
      setActive(tile.dataset.slug ?? null);
      tile.querySelector<HTMLElement>('.tile__open')?.focus();
    },
    [],
  );

  return (
    <ul
      ref={list}
      className={className}
      id={id}
      aria-label={label}
      onKeyDown={onKeyDown}
      onFocus={(event) => {
        const tile = (event.target as HTMLElement).closest<HTMLElement>('.tile');
        if (tile?.dataset.slug && tile.parentElement === list.current) setActive(tile.dataset.slug);
      }}
    >
      {shown.map((item) => (
        <AppTile
          key={item.slug}
          item={item}
          note={notes?.get(item.slug)}
          current={item.slug === current}
          selected={selected === item.slug}
          id={rowId?.(item.slug)}
          menuOpen={menuFor === item.slug}
          onMenu={setMenuFor}
        />
      ))}
    </ul>
  );
}

// Placeholders in the shape of tiles while a list is on its way; screen readers hear the label.
export function SkeletonTiles({ count, label, testId }: { count: number; label: string; testId?: string }) {
  return (
    <div className="skeleton" role="status" data-testid={testId ?? 'skeleton'}>
      <span className="visually-hidden">{label}</span>
      <ul className="tiles" aria-hidden="true">
        {Array.from({ length: count }, (_, at) => (
          <li key={at} className="tile tile--skeleton">
            <span className="tile__open">
              <span className="app-icon skeleton__block" />
              <span className="skeleton__line" />
            </span>
            <span className="skeleton__line skeleton__line--short" />
          </li>
        ))}
      </ul>
    </div>
  );
}
