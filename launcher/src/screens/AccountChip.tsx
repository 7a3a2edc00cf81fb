import { useTranslation } from 'react-i18next';
import type { Account } from '../auth/store';

function initialOf(account: Account | null): string {
  const source = account?.name ?? account?.email ?? '';
  const first = source.trim().codePointAt(0);
  return first === undefined ? '' : String.fromCodePoint(first).toLocaleUpperCase();
}

// Who is signed in, always in view; it leads to the settings.
export function AccountChip({ account, onOpen }: { account: Account | null; onOpen(): void }) {
  const { t } = useTranslation();
  const name = account?.name ?? account?.email ?? null;
  const email = account?.name && account.email ? account.email : null;
  return (
    <button type="button" className="account-chip" onClick={onOpen}>
      <span className="account-chip__avatar" aria-hidden="true">
        {initialOf(account)}
      </span>
      <span className="account-chip__text" data-testid="signed-in-account">
        {name ? (
          <>
            <span className="visually-hidden">{t('settings.profile.signedInAs')} </span>
            <span className="account-chip__name" dir="auto">
              {name}
            </span>
            {email && (
              <span className="account-chip__email" dir="auto">
                {' '}
                {email}
              </span>
            )}
          </>
        ) : (
          <span className="account-chip__name">{t('settings.profile.signedIn')}</span>
        )}
      </span>
    </button>
  );
}
