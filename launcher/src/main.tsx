import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { AuthController, watchWindow } from './auth/controller';
import { defaultAuthStore } from './auth/store';
import { createShellFetch } from './shell/fetch';
import { invokeHost } from './shell/invoke';
import { ShellInfoSource } from './shell/info';
import { isInCorvella, isShellMode, markShellPage } from './shell/mode';
import { startLauncherReadyProbe } from './shell/ready';
import { NO_HANDOFF } from './open/opener';
import { applyStoredAppearance } from './settings/appearance';
import './styles.css';

function localStorageOrNull(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function start(): void {
  const shellMode = isShellMode();
  if (shellMode) markShellPage(document);
  if (isInCorvella()) document.documentElement.setAttribute('data-in-corvella', '');

  const root = document.getElementById('root');
  if (!root) throw new Error('index.html has no #root element');

  const call = (command: Parameters<typeof invokeHost>[0], args?: object) =>
    invokeHost(command, args);
  const storage = localStorageOrNull();
  applyStoredAppearance(document, storage);
  const fetch = createShellFetch(call);
  const auth = new AuthController({
    call,
    fetch,
    store: defaultAuthStore(),
    storage,
    now: () => Date.now(),
  });
  const services = {
    call,
    fetch,
    storage,
    win: window,
    shellInfo: new ShellInfoSource(call),
    handoff: NO_HANDOFF,
    reload: () => window.location.reload(),
  };
  watchWindow(auth);
  void auth.start();

  createRoot(root).render(
    <StrictMode>
      <App auth={auth} services={services} />
    </StrictMode>,
  );

  if (shellMode) startLauncherReadyProbe(document);
}

start();
