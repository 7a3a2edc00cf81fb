import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { AuthController, watchWindow } from './auth/controller';
import { defaultAuthStore } from './auth/store';
import { createShellFetch } from './shell/fetch';
import { invokeHost } from './shell/invoke';
import { isInCorvella, isShellMode, markShellPage } from './shell/mode';
import { startLauncherReadyProbe } from './shell/ready';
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
  const auth = new AuthController({
    call,
    fetch: createShellFetch(call),
    store: defaultAuthStore(),
    storage: localStorageOrNull(),
    now: () => Date.now(),
  });
  watchWindow(auth);
  void auth.start();

  createRoot(root).render(
    <StrictMode>
      <App auth={auth} />
    </StrictMode>,
  );

  if (shellMode) startLauncherReadyProbe(document);
}

start();
