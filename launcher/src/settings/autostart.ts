import type { HostCall } from '../shell/fetch';

// Start at login (autostart_state, set_autostart), and the one offer of it made after the shell
// first stored reminders.

export interface AutostartState {
  supported: boolean;
  enabled: boolean;
}

export const STARTUP_OFFERED_KEY = 'corvella:shell:startup-offered:v1';
export const HAS_REMINDERS_EVENT = 'corvella:shell:has-reminders';

export function readAutostart(value: unknown): AutostartState {
  const { supported, enabled } = (value ?? {}) as Record<string, unknown>;
  return { supported: supported === true, enabled: supported === true && enabled === true };
}

// Whether to make the one-time offer now. The offer counts as made once the shell said it could
// start at login and it was off; a shell that cannot answer is asked again next time.
export async function shouldOfferStartup(call: HostCall, storage: Storage | null): Promise<boolean> {
  try {
    if (storage?.getItem(STARTUP_OFFERED_KEY) === 'yes') return false;
  } catch {
    return false;
  }
  let state: AutostartState;
  try {
    state = readAutostart(await call('autostart_state'));
  } catch {
    return false;
  }
  if (!state.supported || state.enabled) return false;
  try {
    storage?.setItem(STARTUP_OFFERED_KEY, 'yes');
  } catch {
    // Offered all the same, once in this run.
  }
  return true;
}
