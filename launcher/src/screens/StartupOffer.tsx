import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { readAutostart } from '../settings/autostart';
import { useServices } from './services';

// The one-time offer of start at login, made once the shell holds reminders.
export function StartupOffer({ onDone }: { onDone(): void }) {
  const { t } = useTranslation();
  const { call } = useServices();
  const [busy, setBusy] = useState(false);
  const accept = async () => {
    setBusy(true);
    try {
      readAutostart(await call('set_autostart', { enabled: true }));
    } catch {
      // Settings shows the state and lets the person try again.
    }
    onDone();
  };
  return (
    <div className="notice notice--banner" role="region" aria-labelledby="startup-offer-title" data-testid="startup-offer">
      <p>
        <strong id="startup-offer-title">{t('settings.startup.offerTitle')}</strong>{' '}
        {t('settings.startup.offerBody')}
      </p>
      <span className="notice__buttons">
        <button type="button" className="button" disabled={busy} onClick={() => void accept()}>
          {t('settings.startup.offerAccept')}
        </button>
        <button type="button" className="button button--quiet" disabled={busy} onClick={onDone}>
          {t('settings.startup.offerDecline')}
        </button>
      </span>
    </div>
  );
}
