import type { HostCall } from '../shell/fetch';

// The person's answers to apps asking for the camera, microphone or location (list_grants,
// set_grant), and what the system itself allows (system_access, request_access).

export type GrantCapability = 'camera' | 'microphone' | 'location';
export type GrantState = 'granted' | 'denied';
export type AccessCapability = GrantCapability | 'notification';
export type AccessState = 'granted' | 'prompt' | 'denied';

export interface GrantRow {
  slug: string;
  name: string;
  capability: GrantCapability;
  state: GrantState;
}

export interface AccessRow {
  capability: AccessCapability;
  state: AccessState;
}

const GRANTABLE: readonly string[] = ['camera', 'microphone', 'location'];
const ACCESS: readonly string[] = [...GRANTABLE, 'notification'];

export function readGrants(value: unknown): GrantRow[] {
  const list = (value as { grants?: unknown } | null)?.grants;
  if (!Array.isArray(list)) return [];
  return list.flatMap((item) => {
    const { slug, name, capability, state } = (item ?? {}) as Record<string, unknown>;
    if (typeof slug !== 'string' || !GRANTABLE.includes(capability as string)) return [];
    if (state !== 'granted' && state !== 'denied') return [];
    return [
      {
        slug,
        name: typeof name === 'string' && name !== '' ? name : slug,
        capability: capability as GrantCapability,
        state,
      },
    ];
  });
}

export function readAccess(value: unknown): AccessRow[] {
  const list = (value as { access?: unknown } | null)?.access;
  if (!Array.isArray(list)) return [];
  return list.flatMap((item) => {
    const { capability, state } = (item ?? {}) as Record<string, unknown>;
    if (!ACCESS.includes(capability as string)) return [];
    if (state !== 'granted' && state !== 'prompt' && state !== 'denied') return [];
    return [{ capability: capability as AccessCapability, state }];
  });
}

export function readAccessAnswer(value: unknown): AccessState {
  const state = (value as { state?: unknown } | null)?.state;
  return state === 'granted' || state === 'denied' ? state : 'prompt';
}

export async function listGrants(call: HostCall): Promise<GrantRow[]> {
  return readGrants(await call('list_grants'));
}

export function setGrant(
  call: HostCall,
  slug: string,
  capability: GrantCapability,
  state: GrantState | null,
): Promise<unknown> {
  return call('set_grant', { slug, capability, state });
}
