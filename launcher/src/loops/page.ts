import { HAS_REMINDERS_EVENT } from '../settings/autostart';
import { NOTIFY_CHANGED_EVENT } from '../settings/notify';

// The page events the loops listen to, behind a small seam so that tests drive them by hand.

// The pins (or the push state) changed: the reminders check fetches the schedules again.
export const ROUTE_CHANGED_EVENT = 'corvella:shell:route-changed';

// Events the shell sends to the launcher page, and the launcher's own.
export const PAGE_EVENTS = {
  launcherTab: 'corvella:launcher-tab',
  notifyAsk: 'corvella:notify-ask',
  appSignIn: 'corvella:app-sign-in',
  notifyAllowed: 'corvella:notify-allowed',
  pushToken: 'corvella:push-token',
  notifyChanged: NOTIFY_CHANGED_EVENT,
  hasReminders: HAS_REMINDERS_EVENT,
  routeChanged: ROUTE_CHANGED_EVENT,
} as const;

export interface PageSignals {
  // A window event by name (including "focus").
  on(event: string, handler: (event: Event) => void): () => void;
  // The page became visible.
  onVisible(handler: () => void): () => void;
  // The window gained the focus or the page became visible.
  onReturn(handler: () => void): () => void;
  emit(event: string): void;
  reload(): void;
}

export function browserPage(win: Window = window): PageSignals {
  const doc = win.document;
  const on = (event: string, handler: (event: Event) => void) => {
    win.addEventListener(event, handler);
    return () => win.removeEventListener(event, handler);
  };
  const onVisible = (handler: () => void) => {
    const listener = () => {
      if (doc.visibilityState === 'visible') handler();
    };
    doc.addEventListener('visibilitychange', listener);
    return () => doc.removeEventListener('visibilitychange', listener);
  };
  return {
    on,
    onVisible,
    onReturn: (handler) => {
      const offFocus = on('focus', handler);
      const offVisible = onVisible(handler);
      return () => {
        offFocus();
        offVisible();
      };
    },
    emit: (event) => win.dispatchEvent(new Event(event)),
    reload: () => win.location.reload(),
  };
}
