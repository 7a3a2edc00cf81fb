import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { keepNotifyWish, readNotifyWish } from '../../settings/notify';
import { readAutostart, type AutostartState } from '../../settings/autostart';
import { failureText } from '../../open/opener';
import { useServices } from '../services';
import { Switch } from '../Switch';

export function NotificationSettings() {
  const { t } = useTranslation();
  const { call, storage, win } = useServices();
  const [wanted, setWanted] = useState(() => readNotifyWish(storage));
  const [permission, setPermission] = useState<string>('default');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    call('notify_permission', { request: false })
      .then((answer) => live && setPermission(typeof answer === 'string' ? answer : 'default'))
      .catch(() => live && setPermission('default'));
    return () => {
      live = false;
    };
  }, [call]);

  const change = async (next: boolean) => {
    setWanted(next);
    keepNotifyWish(storage, next, win);
    if (!next) return;
    setBusy(true);
    try {
      const answer = await call('notify_permission', { request: true });
      setPermission(typeof answer === 'string' ? answer : 'default');
    } catch {
      setPermission('default');
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="settings__group" aria-labelledby="notify-title">
      <h2 className="settings__heading" id="notify-title">
        {t('settings.notifications.title')}
      </h2>
      <Switch
        label={t('settings.notifications.label')}
        checked={wanted}
        busy={busy}
        onChange={(next) => void change(next)}
        describedBy={wanted && permission === 'denied' ? 'notify-blocked' : undefined}
      />
      {wanted && permission === 'denied' && (
        <p className="screen__hint" id="notify-blocked">
          {t('settings.notifications.blocked')}
        </p>
      )}
    </section>
  );
}

export function StartupSettings() {
  const { t } = useTranslation();
  const { call } = useServices();
  const [state, setState] = useState<AutostartState | 'unavailable' | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    call('autostart_state')
      .then((answer) => live && setState(readAutostart(answer)))
      .catch(() => live && setState('unavailable'));
    return () => {
      live = false;
    };
  }, [call]);

  const change = async (enabled: boolean) => {
    setBusy(true);
    setFailure(null);
    try {
      setState(readAutostart(await call('set_autostart', { enabled })));
    } catch (error) {
      setFailure(failureText(error));
    } finally {
      setBusy(false);
    }
  };

  const supported = state !== null && state !== 'unavailable' && state.supported;
  return (
    <section className="settings__group" aria-labelledby="startup-title">
      <h2 className="settings__heading" id="startup-title">
        {t('settings.startup.title')}
      </h2>
      <Switch
        label={t('settings.startup.label')}
        checked={supported && state.enabled}
        busy={busy || state === null}
        disabled={!supported}
        onChange={(next) => void change(next)}
      />
      {state === 'unavailable' && <p className="screen__hint">{t('settings.startup.unavailable')}</p>}
      {state !== null && state !== 'unavailable' && !state.supported && (
        <p className="screen__hint">
          {t('settings.startup.unsupportedHint')} ({t('settings.startup.unsupported')})
        </p>
      )}
      {failure && (
        <p className="field__error" role="alert">
          {t('settings.startup.failed', { detail: failure })}
        </p>
      )}
    </section>
  );
}
