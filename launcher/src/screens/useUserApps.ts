import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { AuthorizedRequest } from '../api/maker';
import { fallBackToCachedUserApps, loadUserApps, userAppIcon, type UserApp } from '../build/userApps';
import type { UserAppsState } from './BuildScreen';
import { fromUserApp, type Launchable } from './launchable';
import { useServices } from './services';
import type { ListRead } from './useRetry';

const START: UserAppsState = {
  apps: [],
  icons: new Map(),
  loading: true,
  failed: false,
  fromCache: false,
  answered: 0,
};

// The person's own apps, handed to the shell on each load, with the icons of the live ones. When
// the API does not answer, the copy of the last list stands in and the failure is shown.
export function useUserApps(
  request: AuthorizedRequest,
  userId: string | null,
): UserAppsState & { reload(): ListRead } {
  const { call, storage } = useServices();
  const [state, setState] = useState<UserAppsState>(START);
  const [round, setRound] = useState(0);
  const started = useRef(0);
  // The number of the read on its way, or about to start; null when none is.
  const running = useRef<number | null>(null);
  // Those who asked for a load, told when the next list is shown whether it loaded.
  const waiting = useRef<Array<(loaded: boolean) => void>>([]);

  useEffect(() => {
    let live = true;
    const read = ++started.current;
    running.current = read;
    const place = { storage, userId };
    const show = (apps: UserApp[], failed: boolean) => {
      const items = new Map<string, Launchable>(apps.map((app) => [app.slug, fromUserApp(app, null)]));
      setState({ apps, icons: items, loading: false, failed, fromCache: failed, answered: read });
      return items;
    };
    (async () => {
      // The first load starts out loading: no render for it.
      setState((current) => (current.loading ? current : { ...current, loading: true }));
      let apps: UserApp[];
      let failed = false;
      try {
        apps = await loadUserApps(request, call, place);
      } catch {
        failed = true;
        apps = (await fallBackToCachedUserApps(call, place)) ?? [];
      }
      if (!live) return;
      const items = show(apps, failed);
      running.current = null;
      waiting.current.splice(0).forEach((done) => done(!failed));
      for (const app of apps) {
        if (app.status !== 'live') continue;
        const png = await userAppIcon(call, app.slug);
        if (!live) return;
        if (!png) continue;
        items.set(app.slug, fromUserApp(app, png));
        setState((current) => ({ ...current, icons: new Map(items) }));
      }
    })();
    return () => {
      live = false;
      if (running.current === read) running.current = null;
    };
  }, [request, call, storage, userId, round]);

  // Loads the list again, or joins the load on its way: the number of that load's read and, when
  // its list is shown, whether it loaded (or the copy of the last list stands in).
  const reload = useCallback((): ListRead => {
    if (running.current === null) {
      running.current = started.current + 1;
      setRound((count) => count + 1);
    }
    return { read: running.current, loaded: new Promise<boolean>((done) => waiting.current.push(done)) };
  }, []);
  return useMemo(() => ({ ...state, reload }), [state, reload]);
}
