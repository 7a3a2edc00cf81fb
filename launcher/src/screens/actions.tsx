import { createContext, useContext } from 'react';
import type { Launchable } from './launchable';

// What a tile can do, provided by the signed-in launcher.
export interface LauncherActions {
  open(item: Launchable): void;
  isPinned(slug: string): boolean;
  // False until the account's pins are known: a pin change then waits.
  canPin: boolean;
  togglePin(item: Launchable): void;
  // Adds a desktop entry (on Linux, to the applications menu).
  addShortcut(item: Launchable): void;
  // "menu" on Linux, "desktop" elsewhere.
  shortcutPlace: 'menu' | 'desktop';
}

// The element that says why pinning waits, for the description of every pin control.
export const PIN_WAITS_ID = 'pin-waits';

export const ActionsContext = createContext<LauncherActions | null>(null);

export function useActions(): LauncherActions {
  const actions = useContext(ActionsContext);
  if (!actions) throw new Error('tiles need the launcher actions');
  return actions;
}
