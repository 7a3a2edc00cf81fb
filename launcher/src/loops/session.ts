import type { AuthorizedRequest } from '../api/maker';
import type { Credentials } from '../auth/client';
import type { AuthController } from '../auth/controller';

// What the background loops need of the launcher's sign-in.

export interface AccountState {
  // The sign-in state is known (the stored session was read).
  ready: boolean;
  signedIn: boolean;
  // The signed-in account's id, once the account service said who it is.
  user: string | null;
  // The account's e-mail, or else its name.
  label: string | null;
}

export interface LauncherSession {
  account(): AccountState;
  // Called after every change of the sign-in view; listeners compare what they care about.
  subscribe(listener: () => void): () => void;
  credentials(method: string, url: string): Promise<Credentials | null>;
  // A request to the maker's services as the signed-in user; null when signed out.
  request: AuthorizedRequest;
  signOut(): Promise<void>;
}

export function sessionOf(auth: AuthController): LauncherSession {
  return {
    account: () => {
      const view = auth.getView();
      const signedIn = view.stage === 'signed-in';
      const account = signedIn ? view.account : null;
      return {
        ready: view.stage !== 'loading',
        signedIn,
        user: account?.sub ?? null,
        label: account?.email ?? account?.name ?? null,
      };
    },
    subscribe: (listener) => auth.subscribe(listener),
    credentials: (method, url) => auth.credentials(method, url),
    request: (method, url, body) => auth.authorizedRequest(method, url, body),
    signOut: () => auth.signOut(),
  };
}

// Calls back whenever the chosen part of the account state changes (and not for other changes).
export function onAccountChange<K>(
  session: LauncherSession,
  key: (state: AccountState) => K,
  handler: () => void,
): () => void {
  let last = key(session.account());
  return session.subscribe(() => {
    const next = key(session.account());
    if (Object.is(next, last)) return;
    last = next;
    handler();
  });
}

// The identity the loops react to: whether the state is known, who is signed in.
export const whoKey = (state: AccountState): string =>
  state.ready ? `${state.signedIn ? 'in' : 'out'}:${state.user ?? ''}` : 'loading';

// Resolves once the sign-in state is known.
export function whenReady(session: LauncherSession): Promise<void> {
  if (session.account().ready) return Promise.resolve();
  return new Promise((resolve) => {
    const off = session.subscribe(() => {
      if (!session.account().ready) return;
      off();
      resolve();
    });
  });
}
