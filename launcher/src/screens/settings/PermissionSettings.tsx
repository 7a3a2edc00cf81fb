import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  listGrants,
  readAccess,
  readAccessAnswer,
  setGrant,
  type AccessRow,
  type GrantRow,
  type GrantState,
} from '../../settings/grants';
import { useServices } from '../services';

// App permissions: what each app may use, and what the system allows the shell.
export function PermissionSettings() {
  const { t } = useTranslation();
  const { call } = useServices();
  const [grants, setGrants] = useState<GrantRow[] | null>(null);
  const [access, setAccess] = useState<AccessRow[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);

  const reload = useCallback(async () => {
    try {
      setGrants(await listGrants(call));
    } catch {
      setGrants([]);
    }
  }, [call]);

  useEffect(() => {
    void reload();
    call('system_access')
      .then((answer) => setAccess(readAccess(answer)))
      .catch(() => setAccess([]));
  }, [call, reload]);

  const change = async (row: GrantRow, state: GrantState | null) => {
    const key = `${row.slug}/${row.capability}`;
    setBusy(key);
    setFailed(false);
    try {
      await setGrant(call, row.slug, row.capability, state);
    } catch {
      setFailed(true);
    }
    await reload();
    setBusy(null);
  };

  const ask = async (row: AccessRow) => {
    try {
      const state = readAccessAnswer(await call('request_access', { capability: row.capability }));
      setAccess((rows) => rows.map((item) => (item.capability === row.capability ? { ...item, state } : item)));
    } catch {
      // The row keeps its state.
    }
  };

  return (
    <section className="settings__group" aria-labelledby="permissions-title">
      <h2 className="settings__heading" id="permissions-title">
        {t('settings.permissions.title')}
      </h2>
      {grants !== null && grants.length === 0 && <p className="screen__status">{t('settings.permissions.none')}</p>}
      <ul className="rows">
        {(grants ?? []).map((row) => {
          const key = `${row.slug}/${row.capability}`;
          const label = t('settings.permissions.row', {
            capability: t(`settings.permissions.capability.${row.capability}`),
            name: row.name,
          });
          return (
            <li key={key} className="row">
              <label className="row__text" htmlFor={`grant-${key}`}>
                <span className="row__title">{row.name}</span>
                <span className="row__detail">{t(`settings.permissions.capability.${row.capability}`)}</span>
              </label>
              <select
                id={`grant-${key}`}
                className="field__input"
                aria-label={label}
                value={row.state}
                disabled={busy !== null}
                onChange={(event) => {
                  const value = event.target.value;
                  void change(row, value === 'granted' || value === 'denied' ? value : null);
                }}
              >
                <option value="granted">{t('settings.permissions.allowed')}</option>
                <option value="denied">{t('settings.permissions.blocked')}</option>
                <option value="ask">{t('settings.permissions.ask')}</option>
              </select>
            </li>
          );
        })}
      </ul>
      {failed && (
        <p className="field__error" role="alert">
          {t('settings.permissions.failed')}
        </p>
      )}
      {access.length > 0 && (
        <>
          <h3 className="settings__subheading">{t('settings.permissions.system')}</h3>
          <ul className="rows">
            {access.map((row) => (
              <li key={row.capability} className="row">
                <span className="row__text">
                  <span className="row__title">{t(`settings.permissions.capability.${row.capability}`)}</span>
                  <span className="row__detail">{t(`settings.permissions.${row.state}`)}</span>
                </span>
                {row.state === 'prompt' && (
                  <button type="button" className="button button--quiet" onClick={() => void ask(row)}>
                    {t('settings.permissions.request')}
                  </button>
                )}
              </li>
            ))}
          </ul>
        </>
      )}
    </section>
  );
}
