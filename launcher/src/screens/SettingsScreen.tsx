import { useTranslation } from 'react-i18next';
import type { Account } from '../auth/store';
import { BuildSection, type UserAppsState } from './BuildScreen';
import type { Launchable } from './launchable';
import type { AccountServices } from './services';
import { SettingsGroups } from './settings/SettingsGroups';

export interface SettingsScreenProps {
  account: Account | null;
  accountServices: AccountServices;
  apps: readonly Launchable[];
  // My apps lives here when it has no tab of its own.
  userApps: UserAppsState | null;
}

export function SettingsScreen({ account, accountServices, apps, userApps }: SettingsScreenProps) {
  const { t } = useTranslation();
  return (
    <section className="screen settings" aria-labelledby="settings-title">
      <h1 className="screen__title" id="settings-title">
        {t('settings.title')}
      </h1>
      <SettingsGroups account={account} accountServices={accountServices} apps={apps} />
      {userApps && <BuildSection state={userApps} headingLevel={2} />}
    </section>
  );
}
