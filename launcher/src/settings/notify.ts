// The person's wish for notifications, kept by the launcher; absent counts as on.

export const NOTIFY_KEY = 'corvella:shell:notify:v1';
export const NOTIFY_CHANGED_EVENT = 'corvella:shell:notify-changed';

export function readNotifyWish(storage: Storage | null): boolean {
  try {
    return storage?.getItem(NOTIFY_KEY) !== 'off';
  } catch {
    return true;
  }
}

export function keepNotifyWish(storage: Storage | null, wanted: boolean, win?: Window): void {
  try {
    storage?.setItem(NOTIFY_KEY, wanted ? 'on' : 'off');
  } catch {
    // The wish holds for this run only.
  }
  win?.dispatchEvent(new Event(NOTIFY_CHANGED_EVENT));
}
