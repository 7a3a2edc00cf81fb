import { useSyncExternalStore } from 'react';

export function useMediaQuery(query: string, win: Window): boolean {
  return useSyncExternalStore(
    (listener) => {
      const list = win.matchMedia?.(query);
      list?.addEventListener('change', listener);
      return () => list?.removeEventListener('change', listener);
    },
    () => win.matchMedia?.(query).matches ?? false,
  );
}
