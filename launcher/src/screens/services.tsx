import { createContext, useContext } from 'react';
import type { AuthorizedRequest } from '../api/maker';
import type { HandoffSource } from '../open/opener';
import type { FetchFunction, HostCall } from '../shell/fetch';
import type { ShellInfoSource } from '../shell/info';

// What the screens use of the shell, the network and the page, handed in from the start-up so
// tests can hand in their own.
export interface LauncherServices {
  call: HostCall;
  fetch: FetchFunction;
  storage: Storage | null;
  win: Window;
  shellInfo: ShellInfoSource;
  handoff: HandoffSource;
  // Brings the tools' session up to date before a tool opens.
  beforeToolOpens?(): Promise<void>;
  // Ends the tools' session before the launcher signs out.
  beforeSignOut?(): Promise<void>;
  reload(): void;
}

export interface AccountServices {
  request: AuthorizedRequest;
  userId: string | null;
  signOut(): Promise<void>;
}

export const ServicesContext = createContext<LauncherServices | null>(null);

export function useServices(): LauncherServices {
  const services = useContext(ServicesContext);
  if (!services) throw new Error('the screens need their services');
  return services;
}
