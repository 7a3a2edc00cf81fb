import { CLEAR_PENDING_KEY } from '../account/deviceClear';
import type { HostCall } from '../shell/fetch';
import type { PageSignals } from './page';
import { whenReady, type LauncherSession } from './session';

// A deletion whose clearing of the device did not finish (the launcher was closed in between) is
// finished at the next start: when the deleted user is still signed in here, or nobody is. Another
// user's sign-in leaves it alone.

export interface PendingDeviceClearDeps {
  call: HostCall;
  session: LauncherSession;
  page: PageSignals;
  storage: Storage | null;
}

function pendingUser(storage: Storage | null): string | null {
  try {
    return storage?.getItem(CLEAR_PENDING_KEY) || null;
  } catch {
    return null;
  }
}

// True when the device was cleared (the page then reloads).
export async function finishPendingDeviceClear(deps: PendingDeviceClearDeps): Promise<boolean> {
  const { call, session, storage, page } = deps;
  const user = pendingUser(storage);
  if (!user) return false;
  await whenReady(session);
  const account = session.account();
  if (account.signedIn && account.user !== user) return false;
  if (account.signedIn) await session.signOut().catch(() => {});
  try {
    await call('clear_device');
  } catch {
    return false; // tried again at the next start
  }
  try {
    storage?.removeItem(CLEAR_PENDING_KEY);
  } catch {
    // clear_device has emptied the page's storage anyway.
  }
  page.reload();
  return true;
}
