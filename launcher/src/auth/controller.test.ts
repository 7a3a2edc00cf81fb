import { afterEach, describe, expect, it, vi } from 'vitest';
import { createShellFetch, type FetchAnswer, type FetchRequest } from '../shell/fetch';
import { AuthController } from './controller';
import { opensInBrowser } from './client';
import { AUTHORIZE_ENDPOINT, TOKEN_ENDPOINT, USERINFO_ENDPOINT } from './config';
import { memoryAuthStore, type AuthStore } from './store';

const USER = { sub: 'usr_7f3a9c2e41', name: 'Ada Test', email: 'ada@example.test' };

const b64u = (bytes: ArrayBuffer | Uint8Array) =>
  Buffer.from(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)).toString('base64url');
const sha256 = async (text: string) =>
  b64u(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));

interface Proof {
  header: { typ: string; alg: string; jwk: JsonWebKey };
  claims: { htm: string; htu: string; iat: number; jti: string; ath?: string };
  thumbprint: string;
}

// Reads a DPoP proof the way the account service does: the signature must verify with the key
// the proof carries.
async function readProof(jwt: string): Promise<Proof> {
  const [head, body, signature] = jwt.split('.') as [string, string, string];
  const header = JSON.parse(Buffer.from(head, 'base64url').toString());
  const claims = JSON.parse(Buffer.from(body, 'base64url').toString());
  const key = await crypto.subtle.importKey(
    'jwk',
    header.jwk,
    { name: 'ECDSA', namedCurve: 'P-256' },
    false,
    ['verify'],
  );
  const valid = await crypto.subtle.verify(
    { name: 'ECDSA', hash: 'SHA-256' },
    key,
    Buffer.from(signature, 'base64url'),
    new TextEncoder().encode(`${head}.${body}`),
  );
  if (!valid) throw new Error('bad proof signature');
  const { crv, kty, x, y } = header.jwk;
  return { header, claims, thumbprint: await sha256(JSON.stringify({ crv, kty, x, y })) };
}

type Browser = 'approve' | 'forge-state' | 'ignore';

// The shell with the browser and the account service behind it.
function fakeShell() {
  const state = {
    browser: 'approve' as Browser,
    inbox: null as string | null,
    opened: [] as string[],
    requests: [] as FetchRequest[],
    proofs: [] as Proof[],
    codes: new Map<string, URLSearchParams>(),
    refreshTokens: new Map<string, string>(),
  };

  const json = (status: number, value: unknown): FetchAnswer => ({
    status,
    headers: [['content-type', 'application/json']],
    body: JSON.stringify(value),
  });

  const tokensFor = (thumbprint: string) => {
    const refreshToken = `rt-${state.refreshTokens.size + 1}-${thumbprint}`;
    state.refreshTokens.set(refreshToken, thumbprint);
    return {
      access_token: `at-${thumbprint}`,
      token_type: 'DPoP',
      expires_in: 3600,
      refresh_token: refreshToken,
    };
  };

  const header = (req: FetchRequest, name: string) =>
    req.headers.find(([key]) => key === name)?.[1] ?? null;

  async function site(req: FetchRequest): Promise<FetchAnswer> {
    state.requests.push(req);
    const dpop = header(req, 'dpop');
    const proof = dpop ? await readProof(dpop) : null;
    if (proof) state.proofs.push(proof);
    if (req.url === TOKEN_ENDPOINT && req.method === 'POST') {
      const form = new URLSearchParams(req.body);
      if (form.get('grant_type') === 'refresh_token') {
        // Rotating refresh tokens, each bound to the key it was issued to.
        const bound = state.refreshTokens.get(form.get('refresh_token') ?? '');
        state.refreshTokens.delete(form.get('refresh_token') ?? '');
        if (!proof || bound !== proof.thumbprint) return json(400, { error: 'invalid_grant' });
        return json(200, tokensFor(proof.thumbprint));
      }
      const asked = state.codes.get(form.get('code') ?? '');
      if (!proof || !asked) return json(400, { error: 'invalid_grant' });
      const challenge = await sha256(form.get('code_verifier') ?? '');
      if (challenge !== asked.get('code_challenge') || proof.thumbprint !== asked.get('dpop_jkt')) {
        return json(400, { error: 'invalid_grant' });
      }
      return json(200, tokensFor(proof.thumbprint));
    }
    if (req.url === USERINFO_ENDPOINT && req.method === 'GET') {
      const token = header(req, 'authorization')?.replace(/^DPoP /, '');
      if (!proof || token !== `at-${proof.thumbprint}`) {
        return json(401, { error: 'invalid_token' });
      }
      return json(200, USER);
    }
    return json(404, { error: 'not_found' });
  }

  const call = vi.fn(async (command: string, options: object = {}) => {
    const args = options as Record<string, unknown>;
    switch (command) {
      case 'open_sign_in': {
        const url = new URL(args.url as string);
        state.opened.push(url.href);
        if (state.browser === 'ignore') return null;
        const code = `code-${state.codes.size + 1}`;
        state.codes.set(code, url.searchParams);
        const answerState =
          state.browser === 'forge-state' ? 'forged' : url.searchParams.get('state');
        state.inbox = `corvella://auth/callback?code=${code}&state=${answerState}`;
        return null;
      }
      case 'take_auth_callback': {
        const text = state.inbox;
        state.inbox = null;
        return text;
      }
      case 'shell_fetch':
        return site((args as { req: FetchRequest }).req);
      default:
        throw new Error(`unexpected command ${command}`);
    }
  });

  return { state, call, takes: () => call.mock.calls.filter(([c]) => c === 'take_auth_callback') };
}

const controllers: AuthController[] = [];

function launcher(
  shell: ReturnType<typeof fakeShell>,
  store: AuthStore = memoryAuthStore(),
  now = () => Date.now(),
) {
  const controller = new AuthController({
    call: shell.call,
    fetch: createShellFetch(shell.call),
    store,
    storage: null,
    now,
  });
  controllers.push(controller);
  return { controller, store, view: () => controller.getView() };
}

afterEach(() => {
  for (const controller of controllers.splice(0)) controller.dispose();
});

// A store that a launcher signed in to and then closed, as the next start finds it.
async function storeSignedInBefore(shell: ReturnType<typeof fakeShell>): Promise<AuthStore> {
  const store = memoryAuthStore();
  const first = launcher(shell, store);
  await first.controller.start();
  await first.controller.signIn();
  await vi.waitFor(() => expect(first.view().stage).toBe('signed-in'));
  first.controller.dispose();
  return store;
}

describe('signing the launcher in', () => {
  it('opens the authorize URL, redeems the code with a DPoP proof, shows the account', async () => {
    const shell = fakeShell();
    const { controller, store, view } = launcher(shell);
    await controller.start();
    await controller.signIn();

    await vi.waitFor(() => expect(view().stage).toBe('signed-in'));
    expect(view().account).toEqual(USER);

    const authorize = new URL(shell.state.opened[0]!);
    expect(`${authorize.origin}${authorize.pathname}`).toBe(AUTHORIZE_ENDPOINT);
    expect(Object.fromEntries(authorize.searchParams)).toMatchObject({
      response_type: 'code',
      client_id: 'home',
      redirect_uri: 'corvella://auth/callback',
      code_challenge_method: 'S256',
    });

    const token = shell.state.requests.find((req) => req.url === TOKEN_ENDPOINT)!;
    expect(token.body).toMatch(/^grant_type=authorization_code&/);
    expect(new URLSearchParams(token.body).get('client_id')).toBe('home');
    const [tokenProof, userInfoProof] = shell.state.proofs;
    expect(tokenProof!.header.typ).toBe('dpop+jwt');
    expect(tokenProof!.claims).toMatchObject({ htm: 'POST', htu: TOKEN_ENDPOINT });
    expect(userInfoProof!.claims).toMatchObject({
      htm: 'GET',
      htu: USERINFO_ENDPOINT,
      ath: await sha256(`at-${tokenProof!.thumbprint}`),
    });

    const session = await store.loadSession();
    expect(session?.keyPair.privateKey.extractable).toBe(false);
    expect(await store.loadPending()).toBeNull();
  });

  it('ignores a callback whose state is not the one it sent, and keeps waiting for its own', async () => {
    const shell = fakeShell();
    shell.state.browser = 'forge-state';
    const { controller, store, view } = launcher(shell);
    await controller.start();
    await controller.signIn();

    // The forged answer is taken from the inbox and dropped without a word.
    // The poll runs on real timers (600 ms); a loaded machine needs more than waitFor's second.
    const patience = { timeout: 5_000 };
    await vi.waitFor(() => expect(shell.state.inbox).toBeNull(), patience);
    const takesAfterForgery = shell.takes().length;
    await vi.waitFor(
      () => expect(shell.takes().length).toBeGreaterThan(takesAfterForgery),
      patience,
    );
    expect(view()).toMatchObject({ stage: 'waiting', error: null });
    expect(shell.state.requests.filter((req) => req.url === TOKEN_ENDPOINT)).toEqual([]);
    expect(await store.loadSession()).toBeNull();
    expect(await store.loadPending()).not.toBeNull();

    // The real answer still signs the user in.
    const asked = new URL(shell.state.opened[0]!).searchParams;
    shell.state.inbox = `corvella://auth/callback?code=code-1&state=${asked.get('state')}`;
    await vi.waitFor(() => expect(view().stage).toBe('signed-in'), patience);
  });

  it('reports a browser that cannot be opened and does not wait', async () => {
    const shell = fakeShell();
    const { controller, view } = launcher(shell);
    await controller.start();
    shell.call.mockImplementationOnce(async () => Promise.reject('xdg-open failed'));
    await controller.signIn();
    expect(view()).toMatchObject({
      stage: 'signed-out',
      error: { key: 'browserNotOpened', detail: 'xdg-open failed' },
    });
    expect(shell.takes()).toHaveLength(1); // the start-up one only
  });

  it.each([
    ['prompt=login', true],
    ['prompt=none', false],
    ['prompt=%6Eone', false],
  ])('opens an authorize URL with %s in the browser: %s', (query, expected) => {
    expect(opensInBrowser(`${AUTHORIZE_ENDPOINT}?client_id=home&${query}`)).toBe(expected);
  });
});

describe('at launcher start', () => {
  it('takes the auth inbox once and redeems a callback that came while nobody waited', async () => {
    const shell = fakeShell();
    const store = memoryAuthStore();
    // An earlier run sent the user to the browser and was closed before the answer came.
    const earlier = launcher(shell, store);
    await earlier.controller.start();
    shell.state.browser = 'ignore';
    await earlier.controller.signIn();
    earlier.controller.dispose();
    const asked = new URL(shell.state.opened[0]!).searchParams;
    shell.state.codes.set('code-late', asked);
    shell.state.inbox = `corvella://auth/callback?code=code-late&state=${asked.get('state')}`;
    shell.call.mockClear();

    const { controller, view } = launcher(shell, store);
    await controller.start();
    await vi.waitFor(() => expect(view().stage).toBe('signed-in'));
    expect(shell.takes()).toHaveLength(1);
  });

  it('takes once and then leaves the inbox alone while nobody signs in', async () => {
    const shell = fakeShell();
    vi.useFakeTimers();
    try {
      const { controller, view } = launcher(shell);
      await controller.start();
      expect(view().stage).toBe('signed-out');
      await vi.advanceTimersByTimeAsync(60_000);
      expect(shell.takes()).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('does not touch the inbox when already signed in', async () => {
    const shell = fakeShell();
    const store = await storeSignedInBefore(shell);
    shell.call.mockClear();

    const { controller, view } = launcher(shell, store);
    await controller.start();
    expect(view()).toMatchObject({ stage: 'signed-in', account: USER });
    expect(shell.takes()).toHaveLength(0);
  });

  it('renews an expired access token with the refresh token, bound to the same key', async () => {
    const shell = fakeShell();
    const store = await storeSignedInBefore(shell);
    shell.state.requests.length = 0;

    const anHourLater = Date.now() + 3_600_000;
    const { controller } = launcher(shell, store, () => anHourLater);
    await controller.start();
    await vi.waitFor(() =>
      expect(shell.state.requests.map((req) => req.url)).toContain(USERINFO_ENDPOINT),
    );
    const refresh = shell.state.requests.find((req) => req.url === TOKEN_ENDPOINT)!;
    expect(refresh.body).toMatch(/^grant_type=refresh_token&/);
    await vi.waitFor(async () =>
      expect((await store.loadSession())?.expiresAt).toBe(anHourLater + 3_600_000),
    );
  });
});
