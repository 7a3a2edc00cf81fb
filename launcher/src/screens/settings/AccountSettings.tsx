import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SITE_PAGES } from '../../api/maker';
import { deleteAccountAndClear } from '../../account/deviceClear';
import type { Account } from '../../auth/store';
import { failureText } from '../../open/opener';
import { Dialog } from '../Dialog';
import { useServices, type AccountServices } from '../services';

function openOutside(call: ReturnType<typeof useServices>['call'], url: string): void {
  void call('open_external', { url }).catch(() => {});
}

export function ProfileSettings({ account }: { account: Account | null }) {
  const { t } = useTranslation();
  const { call } = useServices();
  const name = account?.name ?? account?.email ?? null;
  const email = account?.name && account.email ? account.email : null;
  return (
    <section className="settings__group" aria-labelledby="profile-title">
      <h2 className="settings__heading" id="profile-title">
        {t('settings.profile.title')}
      </h2>
      <p className="profile">
        <span className="row__title">{name ?? t('settings.profile.signedIn')}</span>
        {email && <span className="row__detail">{email}</span>}
      </p>
      <button type="button" className="button button--quiet" onClick={() => openOutside(call, SITE_PAGES.profile)}>
        {t('settings.profile.manage')}
      </button>
    </section>
  );
}

export function SessionSettings({ account, accountServices }: { account: Account | null; accountServices: AccountServices }) {
  const { t } = useTranslation();
  const services = useServices();
  const [asking, setAsking] = useState(false);
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const remove = async () => {
    setWorking(true);
    setFailure(null);
    let clearsDevice = true;
    try {
      clearsDevice = (await services.shellInfo.get()).clearsDevice;
    } catch {
      // A shell that does not say still gets its device cleared.
    }
    try {
      await deleteAccountAndClear({
        call: services.call,
        storage: services.storage,
        reload: services.reload,
        request: accountServices.request,
        userId: account?.sub ?? accountServices.userId ?? '',
        clearsDevice,
        signOut: accountServices.signOut,
      });
    } catch (error) {
      setFailure(failureText(error));
      setWorking(false);
    }
  };

  return (
    <section className="settings__group" aria-labelledby="session-title">
      <h2 className="settings__heading visually-hidden" id="session-title">
        {t('settings.signOut')}
      </h2>
      <button type="button" className="button button--quiet" onClick={() => void accountServices.signOut()}>
        {t('settings.signOut')}
      </button>
      <h3 className="settings__subheading">{t('settings.deleteAccount.title')}</h3>
      <p className="screen__hint">{t('settings.deleteAccount.intro')}</p>
      <button type="button" className="button button--danger" onClick={() => setAsking(true)}>
        {t('settings.deleteAccount.button')}
      </button>
      {failure && (
        <p className="field__error" role="alert">
          {t('settings.deleteAccount.failed', { detail: failure })}
        </p>
      )}
      {asking && (
        <Dialog labelledBy="delete-title" onClose={() => !working && setAsking(false)}>
          <div className="dialog__body">
            <h2 className="dialog__title" id="delete-title">
              {t('settings.deleteAccount.confirmTitle')}
            </h2>
            <p>{t('settings.deleteAccount.confirmBody')}</p>
            {failure && (
              <p className="field__error" role="alert">
                {t('settings.deleteAccount.failed', { detail: failure })}
              </p>
            )}
            <div className="dialog__buttons">
              <button type="button" className="button button--quiet" disabled={working} onClick={() => setAsking(false)}>
                {t('common.cancel')}
              </button>
              <button type="button" className="button button--danger" disabled={working} onClick={() => void remove()}>
                {working ? t('settings.deleteAccount.working') : t('settings.deleteAccount.confirm')}
              </button>
            </div>
          </div>
        </Dialog>
      )}
      <p className="legal">
        <button type="button" className="link" onClick={() => openOutside(services.call, SITE_PAGES.terms)}>
          {t('settings.legal.terms')}
        </button>
        <button type="button" className="link" onClick={() => openOutside(services.call, SITE_PAGES.privacy)}>
          {t('settings.legal.privacy')}
        </button>
      </p>
    </section>
  );
}
