import { deleteAccount, type AuthorizedRequest } from '../api/maker';
import type { HostCall } from '../shell/fetch';
import { listGrants, setGrant } from '../settings/grants';
import { forgetOwner } from './ownership';

// After an account is deleted this computer forgets it: the permission answers, then the app data,
// windows and sign-ins of the web engine (clear_device). The deleted user's id is kept under
// CLEAR_PENDING_KEY until that is done, so a start after an interrupted clear finishes it.

export const CLEAR_PENDING_KEY = 'corvella:shell:clear-pending:v1';

export interface DeviceClearDeps {
  call: HostCall;
  storage: Storage | null;
  reload(): void;
}

async function forgetGrants(call: HostCall): Promise<void> {
  let grants: Awaited<ReturnType<typeof listGrants>> = [];
  try {
    grants = await listGrants(call);
  } catch {
    return;
  }
  for (const grant of grants) {
    try {
      await setGrant(call, grant.slug, grant.capability, null);
    } catch {
      // clear_device below still empties the rest.
    }
  }
}

// Clears the device; the pending mark goes only once clear_device has answered, then the page
// starts over.
export async function clearDevice(deps: DeviceClearDeps): Promise<void> {
  await forgetGrants(deps.call);
  let cleared = false;
  try {
    await deps.call('clear_device');
    cleared = true;
  } catch {
    // The mark stays: the next start clears again.
  }
  if (cleared) {
    try {
      deps.storage?.removeItem(CLEAR_PENDING_KEY);
    } catch {
      // Nothing more to do: a later clear is harmless.
    }
  }
  deps.reload();
}

export interface DeleteAccountDeps extends DeviceClearDeps {
  request: AuthorizedRequest;
  userId: string;
  clearsDevice: boolean;
  signOut(): Promise<void>;
}

// Deletes the account with the maker, then signs out here and clears the device. A refusal of
// the deletion changes nothing here and is thrown to the caller.
export async function deleteAccountAndClear(deps: DeleteAccountDeps): Promise<void> {
  await deleteAccount(deps.request);
  forgetOwner(deps.storage, deps.userId);
  if (deps.clearsDevice) {
    try {
      deps.storage?.setItem(CLEAR_PENDING_KEY, deps.userId);
    } catch {
      // The clear below still runs; only an interrupted one is not resumed.
    }
  }
  try {
    await deps.signOut();
  } catch {
    // The account is gone; its tokens no longer work anyway.
  }
  if (deps.clearsDevice) await clearDevice(deps);
  else deps.reload();
}
