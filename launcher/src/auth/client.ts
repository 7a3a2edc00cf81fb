import * as oauth from 'oauth4webapi';
import type { FetchFunction, HostCall } from '../shell/fetch';
import {
  AUTHORIZE_ENDPOINT,
  CLIENT_ID,
  REDIRECT_URI,
  SCOPE,
  SITE_ORIGIN,
  TOKEN_ENDPOINT,
  USERINFO_ENDPOINT,
} from './config';
import type { Account, AuthStore, PendingSignIn, Session } from './store';
import { POLL_LIMIT_MS } from './callbackWait';

// The launcher's account client: authorization code with PKCE (S256), tokens bound to a DPoP key.

const authorizationServer: oauth.AuthorizationServer = {
  issuer: SITE_ORIGIN,
  authorization_endpoint: AUTHORIZE_ENDPOINT,
  token_endpoint: TOKEN_ENDPOINT,
  userinfo_endpoint: USERINFO_ENDPOINT,
};

const client: oauth.Client = { client_id: CLIENT_ID };
const clientAuth = oauth.None();

interface RequestOptions {
  DPoP: oauth.DPoPHandle;
  [oauth.customFetch]: FetchFunction;
}

// An access token this close to its expiry is renewed before use.
const EXPIRY_MARGIN_MS = 30_000;

export type SignInFailure =
  // The callback answers another sign-in than the one this launcher started.
  | 'state-mismatch'
  // No sign-in is waiting for an answer (never started, finished, or older than a code lives).
  | 'no-sign-in'
  // The browser came back with an error, such as the user declining.
  | 'declined'
  // The account service refused the code or the tokens.
  | 'refused'
  // The answer was not a sign-in callback at all.
  | 'malformed';

export class SignInError extends Error {
  readonly reason: SignInFailure;
  constructor(reason: SignInFailure, message: string, options?: ErrorOptions) {
    super(message, options);
    this.name = 'SignInError';
    this.reason = reason;
  }
}

export interface AccountClientDeps {
  call: HostCall;
  fetch: FetchFunction;
  store: AuthStore;
  now(): number;
  // Made non-extractable: the private key can sign proofs but never leaves the web engine.
  generateKeyPair?(): Promise<CryptoKeyPair>;
}

function generateDpopKeyPair(): Promise<CryptoKeyPair> {
  return crypto.subtle.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, false, [
    'sign',
    'verify',
  ]);
}

// A silent request (prompt=none) must never bring up the browser.
export function opensInBrowser(authorizeUrl: string): boolean {
  return new URL(authorizeUrl).searchParams.get('prompt') !== 'none';
}

function isCallbackUrl(url: URL): boolean {
  return url.protocol === 'corvella:' && url.host === 'auth' && url.pathname === '/callback';
}

function readAccount(info: oauth.UserInfoResponse): Account {
  return {
    sub: info.sub,
    name: typeof info.name === 'string' && info.name !== '' ? info.name : null,
    email: typeof info.email === 'string' && info.email !== '' ? info.email : null,
  };
}

// What a request to a DPoP-protected service carries: "DPoP " + the access token, and a proof.
export interface Credentials {
  authorization: string;
  dpop: string;
}

export class AccountClient {
  private readonly deps: AccountClientDeps;
  // One DPoP handle per key, so that a nonce a service hands out is used on the next request.
  private readonly dpopHandles = new WeakMap<CryptoKeyPair, oauth.DPoPHandle>();
  private refreshing: Promise<Session | null> | null = null;
  // Counts sign-outs, so that work begun before one never writes the old session back.
  private signOuts = 0;

  constructor(deps: AccountClientDeps) {
    this.deps = deps;
  }

  private options(keyPair: CryptoKeyPair): RequestOptions {
    return {
      DPoP: this.dpopHandle(keyPair),
      [oauth.customFetch]: this.deps.fetch,
    };
  }

  private dpopHandle(keyPair: CryptoKeyPair): oauth.DPoPHandle {
    let handle = this.dpopHandles.get(keyPair);
    if (!handle) {
      handle = oauth.DPoP(client, keyPair);
      this.dpopHandles.set(keyPair, handle);
    }
    return handle;
  }

  // The two values that let the shell itself send one request as the signed-in user (the shell
  // never sees the DPoP key). Null when signed out.
  async credentials(method: string, url: string): Promise<Credentials | null> {
    const session = await this.freshSession();
    if (!session) return null;
    let sent: Record<string, string> = {};
    const capture = async (_url: string, init: { headers: Record<string, string> }) => {
      sent = init.headers;
      return new Response(null, { status: 204 });
    };
    await oauth.protectedResourceRequest(
      session.accessToken,
      method,
      new URL(url),
      undefined,
      undefined,
      { DPoP: this.dpopHandle(session.keyPair), [oauth.customFetch]: capture },
    );
    const { authorization, dpop } = sent;
    return authorization && dpop ? { authorization, dpop } : null;
  }

  // Prepares a new sign-in and gives the authorize URL for the browser. It replaces any sign-in
  // still waiting: only the newest one's callback will be accepted.
  async beginSignIn(method?: string): Promise<string> {
    const keyPair = await (this.deps.generateKeyPair ?? generateDpopKeyPair)();
    const codeVerifier = oauth.generateRandomCodeVerifier();
    const state = oauth.generateRandomState();
    const url = new URL(AUTHORIZE_ENDPOINT);
    const query = url.searchParams;
    query.set('response_type', 'code');
    query.set('client_id', CLIENT_ID);
    query.set('redirect_uri', REDIRECT_URI);
    query.set('scope', SCOPE);
    query.set('state', state);
    query.set('code_challenge', await oauth.calculatePKCECodeChallenge(codeVerifier));
    query.set('code_challenge_method', 'S256');
    // Binds the code to this key, so a code caught on its way back is useless to anyone else.
    query.set('dpop_jkt', await oauth.DPoP(client, keyPair).calculateThumbprint());
    if (method) query.set('method', method);
    const pending: PendingSignIn = { state, codeVerifier, keyPair, startedAt: this.deps.now() };
    await this.deps.store.savePending(pending);
    return url.href;
  }

  // Redeems a callback link from the shell's auth inbox and keeps the session. The waiting sign-in
  // is used up whatever the outcome.
  async redeem(callbackText: string): Promise<Session> {
    let callback: URL;
    try {
      callback = new URL(callbackText);
    } catch (cause) {
      throw new SignInError('malformed', 'the sign-in answer is not a link', { cause });
    }
    if (!isCallbackUrl(callback)) {
      throw new SignInError('malformed', 'the sign-in answer is not a sign-in callback');
    }

    const pending = await this.deps.store.loadPending();
    if (!pending || this.deps.now() - pending.startedAt > POLL_LIMIT_MS) {
      await this.deps.store.clearPending();
      throw new SignInError('no-sign-in', 'no sign-in is waiting for an answer');
    }
    // Anything but our own state could be an answer to someone else's request; never redeem it.
    // It leaves the waiting sign-in alone: any program can launch a callback link, and it must
    // not be able to cancel the user's sign-in that way.
    if (callback.searchParams.get('state') !== pending.state) {
      throw new SignInError('state-mismatch', 'the sign-in answer does not match this sign-in');
    }
    await this.deps.store.clearPending();

    let parameters: URLSearchParams;
    try {
      parameters = oauth.validateAuthResponse(authorizationServer, client, callback, pending.state);
    } catch (cause) {
      if (cause instanceof oauth.AuthorizationResponseError) {
        throw new SignInError('declined', cause.error, { cause });
      }
      throw new SignInError('malformed', 'the sign-in answer could not be read', { cause });
    }

    const tokens = await this.tokenRequest(pending.keyPair, (options) =>
      oauth
        .authorizationCodeGrantRequest(
          authorizationServer,
          client,
          clientAuth,
          parameters,
          REDIRECT_URI,
          pending.codeVerifier,
          // grant_type leads the form; the rest follows in the order the library writes it.
          { ...options, additionalParameters: { grant_type: 'authorization_code' } },
        )
        .then((response) =>
          oauth.processAuthorizationCodeResponse(authorizationServer, client, response),
        ),
    );
    const session = this.sessionFrom(tokens, pending.keyPair, null);
    await this.deps.store.saveSession(session);
    try {
      session.account = await this.userInfo(session);
      await this.deps.store.saveSession(session);
    } catch {
      // Signed in all the same; who it is gets asked again with refreshAccount.
    }
    return session;
  }

  // Whether a callback text carries the state of the sign-in that waits for an answer.
  async answersPending(callbackText: string): Promise<boolean> {
    let callback: URL;
    try {
      callback = new URL(callbackText);
    } catch {
      return false;
    }
    const pending = await this.deps.store.loadPending();
    return (
      pending !== null &&
      isCallbackUrl(callback) &&
      callback.searchParams.get('state') === pending.state
    );
  }

  async loadSession(): Promise<Session | null> {
    return this.deps.store.loadSession();
  }

  // Reads who is signed in from the account service and keeps it with the session. Null when the
  // account service no longer accepts the session (it is then forgotten).
  async refreshAccount(): Promise<Session | null> {
    const signOuts = this.signOuts;
    let session = await this.freshSession();
    if (!session) return null;
    try {
      session.account = await this.userInfo(session);
    } catch (error) {
      if (!isUnauthorized(error)) throw error;
      // The token may have been revoked early; one renewal, then give up on it.
      session = await this.renew(session);
      if (!session) return null;
      session.account = await this.userInfo(session);
    }
    if (signOuts !== this.signOuts) return null;
    await this.deps.store.saveSession(session);
    return session;
  }

  // A request to the maker's API on behalf of the signed-in account, its token bound to this
  // device's key. Null when nobody is signed in (or the session can no longer be renewed).
  async authorizedRequest(
    method: string,
    url: string,
    body?: string,
    headers: Headers = new Headers(),
  ): Promise<Response | null> {
    let session = await this.freshSession();
    if (!session) return null;
    if (body !== undefined && !headers.has('content-type')) {
      headers.set('content-type', 'application/json');
    }
    if (!headers.has('accept')) headers.set('accept', 'application/json');
    const send = (current: Session) => {
      const options = this.options(current.keyPair) as oauth.ProtectedResourceRequestOptions;
      const once = () =>
        oauth.protectedResourceRequest(
          current.accessToken,
          method,
          new URL(url),
          new Headers(headers),
          body,
          options,
        );
      return once().catch((error) => {
        if (oauth.isDPoPNonceError(error)) return once();
        throw error;
      });
    };
    try {
      return await send(session);
    } catch (error) {
      if (!isUnauthorized(error)) throw error;
      session = await this.renew(session);
      if (!session) return null;
      return send(session);
    }
  }

  async signOut(): Promise<void> {
    this.signOuts += 1;
    await this.deps.store.clearSession();
    await this.deps.store.clearPending();
  }

  private sessionFrom(
    tokens: oauth.TokenEndpointResponse,
    keyPair: CryptoKeyPair,
    previous: Session | null,
  ): Session {
    if (tokens.token_type !== 'dpop') {
      throw new SignInError('refused', 'the account service did not bind the token to this device');
    }
    return {
      accessToken: tokens.access_token,
      expiresAt:
        typeof tokens.expires_in === 'number' ? this.deps.now() + tokens.expires_in * 1000 : null,
      refreshToken: tokens.refresh_token ?? previous?.refreshToken ?? null,
      keyPair,
      account: previous?.account ?? null,
    };
  }

  // Runs a token request, once more with the server's nonce when it asks for one.
  private async tokenRequest(
    keyPair: CryptoKeyPair,
    send: (options: RequestOptions) => Promise<oauth.TokenEndpointResponse>,
  ): Promise<oauth.TokenEndpointResponse> {
    const options = this.options(keyPair);
    try {
      return await send(options).catch((error) => {
        if (oauth.isDPoPNonceError(error)) return send(options);
        throw error;
      });
    } catch (error) {
      if (error instanceof oauth.ResponseBodyError) {
        throw new SignInError('refused', error.error_description ?? error.error, { cause: error });
      }
      throw error;
    }
  }

  private async userInfo(session: Session): Promise<Account> {
    const options = this.options(session.keyPair);
    const send = () =>
      oauth
        .userInfoRequest(authorizationServer, client, session.accessToken, options)
        .then((response) =>
          oauth.processUserInfoResponse(
            authorizationServer,
            client,
            session.account?.sub ?? oauth.skipSubjectCheck,
            response,
          ),
        );
    const info = await send().catch((error) => {
      if (oauth.isDPoPNonceError(error)) return send();
      throw error;
    });
    return readAccount(info);
  }

  private async freshSession(): Promise<Session | null> {
    const session = await this.deps.store.loadSession();
    if (!session) return null;
    if (session.expiresAt === null || session.expiresAt - EXPIRY_MARGIN_MS > this.deps.now()) {
      return session;
    }
    return this.renew(session);
  }

  // Renews the access token with the refresh token. Concurrent callers share one request, since
  // the service rotates refresh tokens and a second use of the old one would fail.
  private renew(session: Session): Promise<Session | null> {
    this.refreshing ??= this.renewOnce(session).finally(() => {
      this.refreshing = null;
    });
    return this.refreshing;
  }

  private async renewOnce(session: Session): Promise<Session | null> {
    const signOuts = this.signOuts;
    if (!session.refreshToken) {
      await this.deps.store.clearSession();
      return null;
    }
    const refreshToken = session.refreshToken;
    let tokens: oauth.TokenEndpointResponse;
    try {
      tokens = await this.tokenRequest(session.keyPair, (options) =>
        oauth
          .refreshTokenGrantRequest(authorizationServer, client, clientAuth, refreshToken, {
            ...options,
            additionalParameters: { grant_type: 'refresh_token' },
          })
          .then((response) =>
            oauth.processRefreshTokenResponse(authorizationServer, client, response),
          ),
      );
    } catch (error) {
      if (error instanceof SignInError) {
        // The service refused the refresh token: this session is over.
        if (signOuts === this.signOuts) await this.deps.store.clearSession();
        return null;
      }
      throw error;
    }
    if (signOuts !== this.signOuts) return null;
    const renewed = this.sessionFrom(tokens, session.keyPair, session);
    await this.deps.store.saveSession(renewed);
    return renewed;
  }
}

function isUnauthorized(error: unknown): boolean {
  return (
    error instanceof oauth.WWWAuthenticateChallengeError ||
    (error instanceof oauth.OperationProcessingError &&
      error.cause instanceof Response &&
      error.cause.status === 401)
  );
}
