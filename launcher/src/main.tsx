import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { loadAnalyticsClient } from './analytics/client';
import { ANALYTICS_ORIGIN } from './analytics/config';
import { ConsentBar } from './analytics/ConsentBar';
import { systemTimeZone } from './analytics/consent';
import { SITE_PAGES } from './api/maker';
import { buildRecordOf } from './boot/buildRecord';
import { earlyErrorsOf } from './boot/earlyErrors';
import { watchAccountOwnership } from './account/ownership';
import { AuthController, watchWindow } from './auth/controller';
import { defaultAuthStore } from './auth/store';
import { acceptLanguage, chooseLanguage, prepareI18n } from './i18n';
import { browserPage } from './loops/page';
import { sessionOf } from './loops/session';
import { startAnalytics, startShellLoops } from './loops/startup';
import { NO_HANDOFF } from './open/opener';
import type { LauncherServices } from './screens/services';
import { applyStoredAppearance } from './settings/appearance';
import { createShellFetch } from './shell/fetch';
import { afterFirstPaint, pageWatch } from './shell/firstPaint';
import { ShellInfoSource } from './shell/info';
import { invokeHost } from './shell/invoke';
import { isShellMode, markShellPage } from './shell/mode';
import { startLauncherReadyProbe } from './shell/ready';
import './fonts/fonts.css';
import './styles.css';

function localStorageOrNull(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// The build record's analytics project decides whether analytics runs; the boot script defined
// it before this bundle ran (and marked a page that a shell hosts).
function analyticsProject(): { key: string; origin: string } {
  const project = buildRecordOf()?.analytics;
  return project ? { key: project.key, origin: `https://${project.host}` } : { key: '', origin: ANALYTICS_ORIGIN };
}

// In the shell, in this order: mark the page, start analytics, build the sign-in, start the
// background loops, render, and probe for the first render.
function start(): void {
  const shellMode = isShellMode();
  if (shellMode) markShellPage(document);

  const root = document.getElementById('root');
  if (!root) throw new Error('index.html has no #root element');

  // The language's words load while the rest starts; the page's direction is set at once.
  const language = chooseLanguage(window.navigator.languages);
  const words = prepareI18n(language, document);

  const call = (command: Parameters<typeof invokeHost>[0], args?: object) =>
    invokeHost(command, args);
  const storage = localStorageOrNull();
  applyStoredAppearance(document, storage);
  const page = browserPage(window);
  const shellInfo = new ShellInfoSource(call);
  const project = analyticsProject();
  // The analytics library is large: the first screen is painted before the page reads it.
  const painted = shellMode ? afterFirstPaint(pageWatch(window, root)) : Promise.resolve();
  const analytics = shellMode
    ? startAnalytics({
        call,
        page,
        storage,
        pageFetch: (input, init) => window.fetch(input, init),
        shellInfo,
        key: project.key,
        load: () => painted.then(() => loadAnalyticsClient(project)),
        timeZone: systemTimeZone(),
        earlyErrors: earlyErrorsOf(),
      })
    : null;

  const fetch = createShellFetch(call, { acceptLanguage: acceptLanguage(language) });
  const auth = new AuthController({
    call,
    fetch,
    store: defaultAuthStore(),
    storage,
    now: () => Date.now(),
  });
  watchWindow(auth);
  watchAccountOwnership(sessionOf(auth), storage);
  void auth.start();

  const loops = shellMode
    ? startShellLoops({ call, session: sessionOf(auth), page, storage, shellInfo, analytics })
    : null;

  const services: LauncherServices = {
    call,
    fetch,
    storage,
    win: window,
    shellInfo,
    handoff: loops?.handoff ?? NO_HANDOFF,
    beforeToolOpens: loops?.beforeToolOpens,
    beforeSignOut: loops?.beforeSignOut,
    reload: () => window.location.reload(),
  };

  // Rendered once the words are there, so no screen shows English first.
  void words.then((i18n) => {
    createRoot(root).render(
      <StrictMode>
        <App auth={auth} services={services} i18n={i18n}>
          {analytics && (
            <ConsentBar
              analytics={analytics}
              onLearnMore={() => void call('open_external', { url: SITE_PAGES.privacy }).catch(() => {})}
            />
          )}
        </App>
      </StrictMode>,
    );
  });

  if (shellMode) startLauncherReadyProbe(document);
}

start();
