import { useLayoutEffect, useRef, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import type { Analytics } from '../loops/analyticsHandoff';
import './ConsentBar.css';

// The height the bar takes at the bottom edge, which the page keeps free below its content.
export const CONSENT_SPACE = '--consent-space';

// Asks for analytics consent where it must be asked first; shows nothing otherwise. It sits at the
// bottom edge with room made for it, so it covers nothing; both answers weigh the same.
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
  const bar = useRef<HTMLDivElement>(null);
  const asking = consent === 'ask';

  useLayoutEffect(() => {
    const element = bar.current;
    const root = element?.ownerDocument.documentElement;
    if (!element || !root) return;
    const keepRoom = () => root.style.setProperty(CONSENT_SPACE, `${Math.ceil(element.getBoundingClientRect().height)}px`);
    keepRoom();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(keepRoom) : null;
    observer?.observe(element);
    return () => {
      observer?.disconnect();
      root.style.removeProperty(CONSENT_SPACE);
    };
  }, [asking]);

  if (!asking) return null;
  return (
    <div ref={bar} className="cv-consent" role="dialog" aria-live="polite" aria-label={t('consent.label')}>
      <div className="cv-consent__inner">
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
          <button type="button" className="cv-consent__button" onClick={() => analytics.answer(true)}>
            {t('consent.allow')}
          </button>
        </div>
      </div>
    </div>
  );
}
