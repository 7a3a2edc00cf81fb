import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { readAutostart } from '../settings/autostart';
import { useServices } from './services';

// The one-time offer of start at login, made once the shell holds reminders: a quiet card on Home,
// not a banner over every screen.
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
    <section className="offer" aria-labelledby="startup-offer-title" data-testid="startup-offer">
      <p className="offer__text">
        <strong id="startup-offer-title">{t('settings.startup.offerTitle')}</strong>{' '}
        {t('settings.startup.offerBody')}
      </p>
      <span className="offer__buttons">
        <button type="button" className="button button--small" disabled={busy} onClick={() => void accept()}>
          {t('settings.startup.offerAccept')}
        </button>
        <button type="button" className="button button--quiet button--small" disabled={busy} onClick={onDone}>
          {t('settings.startup.offerDecline')}
        </button>
      </span>
    </section>
  );
}
