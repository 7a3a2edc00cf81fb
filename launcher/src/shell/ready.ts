import { invokeHost } from './invoke';

export const READY_POLL_INTERVAL_MS = 250;
export const READY_GIVE_UP_MS = 30_000;

export interface ReadyProbeHooks {
  hasRendered(): boolean;
  launcherReady(): Promise<unknown>;
  unregisterServiceWorkers(): Promise<void>;
  now(): number;
}

async function confirmReady(hooks: ReadyProbeHooks): Promise<void> {
  try {
    // Only a shell that manages launcher updates answers true; it wants the page served from its
    // bundles, not from a worker cache left over from an earlier bundle.
    if ((await hooks.launcherReady()) === true) await hooks.unregisterServiceWorkers();
  } catch {
    // An unconfirmed start only costs a retry of the bundle on the next start.
  }
}

// Tells the shell, once, that the first screen is up. Looks at once and then every
// READY_POLL_INTERVAL_MS; a page that has not rendered within READY_GIVE_UP_MS never reports.
// Returns a function that stops the probe.
export function probeLauncherReady(hooks: ReadyProbeHooks): () => void {
  const start = hooks.now();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;

  const look = (): void => {
    if (stopped) return;
    if (hooks.hasRendered()) {
      stopped = true;
      void confirmReady(hooks);
      return;
    }
    if (hooks.now() - start >= READY_GIVE_UP_MS) {
      stopped = true;
      return;
    }
    timer = setTimeout(look, READY_POLL_INTERVAL_MS);
  };

  look();
  return () => {
    stopped = true;
    clearTimeout(timer);
  };
}

async function unregisterServiceWorkers(): Promise<void> {
  const container = globalThis.navigator?.serviceWorker;
  if (!container) return;
  const registrations = await container.getRegistrations();
  await Promise.allSettled(registrations.map((registration) => registration.unregister()));
}

export function startLauncherReadyProbe(doc: Document = document): () => void {
  return probeLauncherReady({
    hasRendered: () => (doc.getElementById('root')?.childElementCount ?? 0) > 0,
    launcherReady: () => invokeHost('launcher_ready'),
    unregisterServiceWorkers,
    now: () => Date.now(),
  });
}
