// The launcher's sections, and the words the shell uses to select one ("corvella:launcher-tab").

export type Tab = 'home' | 'apps' | 'games' | 'tools' | 'search' | 'build' | 'settings';

export const LAUNCHER_TAB_EVENT = 'corvella:launcher-tab';
// The detail that asks the launcher to take the link the shell could not open.
export const MISSED_DETAIL = 'missed';

const SHELL_TABS: readonly Tab[] = ['home', 'apps', 'tools', 'games', 'search', 'settings'];

export function shellTab(detail: unknown): Tab | null {
  return SHELL_TABS.includes(detail as Tab) ? (detail as Tab) : null;
}

export function tabsShown(buildTab: boolean): Tab[] {
  return ['home', 'apps', 'games', 'tools', 'search', ...(buildTab ? (['build'] as const) : []), 'settings'];
}

// Ctrl (or Cmd) + K anywhere, and "/" outside a text field, go to Search.
export function isSearchKey(event: KeyboardEvent): boolean {
  if (event.defaultPrevented || event.altKey) return false;
  if ((event.ctrlKey || event.metaKey) && !event.shiftKey && event.key.toLowerCase() === 'k') return true;
  if (event.key !== '/' || event.ctrlKey || event.metaKey) return false;
  const target = event.target as HTMLElement | null;
  if (!target || typeof target.closest !== 'function') return true;
  return !target.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]');
}
