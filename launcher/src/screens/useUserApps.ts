import { useEffect, useState } from 'react';
import type { AuthorizedRequest } from '../api/maker';
import { loadUserApps, userAppIcon } from '../build/userApps';
import type { UserAppsState } from './BuildScreen';
import { fromUserApp, type Launchable } from './launchable';
import { useServices } from './services';

// The person's own apps, handed to the shell on each load, with the icons of the live ones.
export function useUserApps(request: AuthorizedRequest): UserAppsState {
  const { call } = useServices();
  const [state, setState] = useState<UserAppsState>({
    apps: [],
    icons: new Map(),
    loading: true,
    failed: false,
  });

  useEffect(() => {
    let live = true;
    (async () => {
      try {
        const apps = await loadUserApps(request, call);
        const items = new Map<string, Launchable>(apps.map((app) => [app.slug, fromUserApp(app, null)]));
        if (!live) return;
        setState({ apps, icons: items, loading: false, failed: false });
        for (const app of apps) {
          if (app.status !== 'live') continue;
          const png = await userAppIcon(call, app.slug);
          if (!live) return;
          if (!png) continue;
          items.set(app.slug, fromUserApp(app, png));
          setState((current) => ({ ...current, icons: new Map(items) }));
        }
      } catch {
        if (live) setState((current) => ({ ...current, loading: false, failed: true }));
      }
    })();
    return () => {
      live = false;
    };
  }, [request, call]);

  return state;
}
