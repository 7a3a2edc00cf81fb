import type { Account } from '../../auth/store';
import type { Launchable } from '../launchable';
import type { AccountServices } from '../services';
import { ProfileSettings, SessionSettings } from './AccountSettings';
import { AppearanceSettings } from './AppearanceSettings';
import { LockSettings } from './LockSettings';
import { PermissionSettings } from './PermissionSettings';
import { NotificationSettings, StartupSettings } from './SystemSettings';

// Every settings group, in the order they are shown.
export function SettingsGroups({
  account,
  accountServices,
  apps,
}: {
  account: Account | null;
  accountServices: AccountServices;
  apps: readonly Launchable[];
}) {
  return (
    <>
      <ProfileSettings account={account} />
      <AppearanceSettings />
      <NotificationSettings />
      <StartupSettings />
      <LockSettings apps={apps} />
      <PermissionSettings />
      <SessionSettings account={account} accountServices={accountServices} />
    </>
  );
}
