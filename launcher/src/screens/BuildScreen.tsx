import { useTranslation } from 'react-i18next';
import { SITE_PAGES } from '../api/maker';
import type { UserApp } from '../build/userApps';
import { useActions } from './actions';
import { AppIcon } from './AppTile';
import { RetryNotice } from './FailureNotice';
import { failureTone } from './homeNotice';
import type { Launchable } from './launchable';
import { useServices } from './services';

export interface UserAppsState {
  apps: UserApp[];
  icons: ReadonlyMap<string, Launchable>;
  loading: boolean;
  failed: boolean;
  // The apps shown are the copy of the last list, the API did not answer.
  fromCache: boolean;
  // The number of the latest read of the list that answered. Reads are numbered as they start; one
  // runs at a time, so they answer in that order (a read given up for a new account's never does).
  answered: number;
}

// What a row says of its app: one state, never two that disagree.
function rowState(app: UserApp): 'live' | 'liveWeb' | 'draft' | 'building' {
  if (app.status !== 'live') return app.status;
  return app.shell ? 'live' : 'liveWeb';
}

// My apps: the person's own apps; live ones open like any other app.
export function BuildSection({ state, headingLevel = 1 }: { state: UserAppsState; headingLevel?: 1 | 2 }) {
  const { t } = useTranslation();
  const { call } = useServices();
  const actions = useActions();
  const Heading = headingLevel === 1 ? 'h1' : 'h2';
  const shownFromCache = state.fromCache && state.apps.length > 0;
  return (
    <section className={headingLevel === 1 ? 'screen' : 'settings__group'} aria-labelledby="build-title">
      <Heading className={headingLevel === 1 ? 'screen__title' : 'settings__heading'} id="build-title">
        {t('build.title')}
      </Heading>
      <p className="screen__hint">{t('build.intro')}</p>
      <RetryNotice
        failure={
          state.failed
            ? {
                text: t(shownFromCache ? 'build.failedCached' : 'build.failed'),
                testId: 'user-apps-failed',
                tone: failureTone(shownFromCache),
              }
            : null
        }
      />
      {!state.loading && !state.failed && state.apps.length === 0 && (
        <p className="screen__status">{t('build.empty')}</p>
      )}
      {state.loading && state.apps.length === 0 && (
        <p className="screen__status" role="status">
          {t('common.loading')}
        </p>
      )}
      <ul className="rows" aria-label={t('build.title')}>
        {state.apps.map((app) => {
          const item = state.icons.get(app.slug);
          const shown = rowState(app);
          return (
            <li key={app.slug} className="row" data-slug={app.slug}>
              {item && <AppIcon item={item} size={40} />}
              <span className="row__text">
                <span className="row__title">{app.name}</span>
                <span className="row__detail">{t(`build.state.${shown}`)}</span>
              </span>
              {shown === 'live' && item && (
                <button type="button" className="button button--small" onClick={() => actions.open(item)}>
                  {t('common.open')}
                </button>
              )}
            </li>
          );
        })}
      </ul>
      <button
        type="button"
        className="button button--quiet"
        onClick={() => void call('open_external', { url: SITE_PAGES.builder }).catch(() => {})}
      >
        {t('build.builder')}
      </button>
    </section>
  );
}
