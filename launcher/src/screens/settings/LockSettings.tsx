import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import {
  isLockCode,
  keepLockRecord,
  lockedSlugs,
  makeLockRecord,
  readLockRecord,
} from '../../settings/appLock';
import type { Launchable } from '../launchable';
import { LockPrompt } from '../LockPrompt';
import { useServices } from '../services';

// App lock: which apps ask for a code, and the form to lock one more. Unlocking asks the code.
export function LockSettings({ apps }: { apps: readonly Launchable[] }) {
  const { t } = useTranslation();
  const { storage } = useServices();
  const [locked, setLocked] = useState(() => lockedSlugs(storage));
  const [slug, setSlug] = useState('');
  const [code, setCode] = useState('');
  const [bad, setBad] = useState(false);
  const [removing, setRemoving] = useState<string | null>(null);
  const nameOf = (which: string) => apps.find((app) => app.slug === which)?.name ?? which;
  const choices = apps.filter((app) => !locked.includes(app.slug));

  const add = async (event: FormEvent) => {
    event.preventDefault();
    if (!slug || !isLockCode(code)) {
      setBad(true);
      return;
    }
    keepLockRecord(storage, slug, await makeLockRecord(code));
    setLocked(lockedSlugs(storage));
    setSlug('');
    setCode('');
    setBad(false);
  };

  const removingRecord = removing ? readLockRecord(storage, removing) : null;
  return (
    <section className="settings__group" aria-labelledby="lock-settings-title">
      <h2 className="settings__heading" id="lock-settings-title">
        {t('settings.lock.title')}
      </h2>
      <p className="screen__hint">{t('settings.lock.intro')}</p>
      {locked.length === 0 ? (
        <p className="screen__status">{t('settings.lock.none')}</p>
      ) : (
        <ul className="rows">
          {locked.map((which) => (
            <li key={which} className="row">
              <span className="row__text">
                <span className="row__title">{nameOf(which)}</span>
              </span>
              <button type="button" className="button button--quiet" onClick={() => setRemoving(which)}>
                {t('settings.lock.remove', { name: nameOf(which) })}
              </button>
            </li>
          ))}
        </ul>
      )}
      <form className="lock-form" onSubmit={(event) => void add(event)}>
        <label className="field">
          <span>{t('settings.lock.app')}</span>
          <select className="field__input" value={slug} onChange={(event) => setSlug(event.target.value)}>
            <option value="" disabled>
              {t('settings.lock.choose')}
            </option>
            {choices.map((app) => (
              <option key={app.slug} value={app.slug}>
                {app.name}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span>{t('settings.lock.code')}</span>
          <input
            className="field__input"
            inputMode="numeric"
            autoComplete="off"
            maxLength={6}
            value={code}
            aria-invalid={bad}
            onChange={(event) => setCode(event.target.value.replace(/\D/g, ''))}
          />
        </label>
        <button type="submit" className="button" disabled={!slug}>
          {t('settings.lock.add')}
        </button>
        {bad && (
          <p className="field__error" role="alert">
            {t('settings.lock.badCode')}
          </p>
        )}
      </form>
      {removing && removingRecord && (
        <LockPrompt
          name={nameOf(removing)}
          record={removingRecord}
          onClose={() => setRemoving(null)}
          onUnlocked={() => {
            keepLockRecord(storage, removing, null);
            setLocked(lockedSlugs(storage));
            setRemoving(null);
          }}
        />
      )}
    </section>
  );
}
