import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { checkLockCode, type AppLockRecord } from '../settings/appLock';
import { Dialog } from './Dialog';

// Asks for the code of a locked app before it opens.
export function LockPrompt({
  name,
  record,
  onUnlocked,
  onClose,
}: {
  name: string;
  record: AppLockRecord;
  onUnlocked(): void;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const [code, setCode] = useState('');
  const [wrong, setWrong] = useState(false);
  const [checking, setChecking] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setChecking(true);
    const right = await checkLockCode(record, code).catch(() => false);
    setChecking(false);
    if (right) onUnlocked();
    else {
      setWrong(true);
      setCode('');
    }
  };

  return (
    <Dialog labelledBy="lock-title" onClose={onClose}>
      <form className="dialog__body" onSubmit={(event) => void submit(event)}>
        <h2 id="lock-title" className="dialog__title">
          {t('settings.lock.locked', { name })}
        </h2>
        <label className="field">
          <span>{t('settings.lock.enterCode', { name })}</span>
          <input
            className="field__input"
            inputMode="numeric"
            autoComplete="off"
            pattern="[0-9]{6}"
            maxLength={6}
            autoFocus
            value={code}
            onChange={(event) => setCode(event.target.value.replace(/\D/g, ''))}
            aria-invalid={wrong}
          />
        </label>
        {wrong && (
          <p className="field__error" role="alert">
            {t('settings.lock.wrongCode')}
          </p>
        )}
        <div className="dialog__buttons">
          <button type="button" className="button button--quiet" onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button" disabled={checking || code.length !== 6}>
            {t('settings.lock.unlock')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
