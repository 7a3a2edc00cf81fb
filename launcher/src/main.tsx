import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { isInCorvella, isShellMode, markShellPage } from './shell/mode';
import { startLauncherReadyProbe } from './shell/ready';
import './styles.css';

function start(): void {
  const shellMode = isShellMode();
  if (shellMode) markShellPage(document);
  if (isInCorvella()) document.documentElement.setAttribute('data-in-corvella', '');

  const root = document.getElementById('root');
  if (!root) throw new Error('index.html has no #root element');
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );

  if (shellMode) startLauncherReadyProbe(document);
}

start();
