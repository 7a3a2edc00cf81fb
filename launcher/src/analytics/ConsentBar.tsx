import { useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import type { Analytics } from '../loops/analyticsHandoff';
import './ConsentBar.css';

// Asks for analytics consent where it must be asked first; shows nothing otherwise.
export function ConsentBar({
  analytics,
  onLearnMore,
}: {
  analytics: Analytics;
  // Opens the site's privacy page (outside the launcher).
  onLearnMore: () => void;
}) {
  const { t } = useTranslation();
  const consent = useSyncExternalStore(
    (listener) => analytics.subscribe(listener),
    () => analytics.consent,
  );
  if (consent !== 'ask') return null;
  return (
    <div className="cv-consent" role="dialog" aria-live="polite" aria-label={t('consent.label')}>
      <p className="cv-consent__text">
        {t('consent.question')}{' '}
        <button type="button" className="cv-consent__link" onClick={onLearnMore}>
          {t('consent.learnMore')}
        </button>
      </p>
      <div className="cv-consent__actions">
        <button type="button" className="cv-consent__button" onClick={() => analytics.answer(false)}>
          {t('consent.decline')}
        </button>
        <button
          type="button"
          className="cv-consent__button cv-consent__button--primary"
          onClick={() => analytics.answer(true)}
        >
          {t('consent.allow')}
        </button>
      </div>
    </div>
  );
}
