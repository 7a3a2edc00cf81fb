// The site's OAuth 2 side as the shell and its launcher meet it: authorization codes with PKCE
// "S256", DPoP proofs (RFC 9449) checked independently of any client code, DPoP-bound access
// tokens (signed JWTs carrying cnf.jkt) and rotating refresh tokens bound to the same key.
import { createHash, randomBytes } from 'node:crypto';
import {
  EmbeddedJWK,
  SignJWT,
  calculateJwkThumbprint,
  decodeProtectedHeader,
  exportJWK,
  generateKeyPair,
  jwtVerify,
} from 'jose';

export const PROOF_ALGORITHMS = ['ES256', 'ES384', 'ES512', 'RS256', 'RS384', 'RS512', 'PS256',
  'PS384', 'PS512', 'EdDSA', 'Ed25519'];
// How far a proof's iat may lie from the mock's clock, in seconds.
export const PROOF_IAT_WINDOW_S = 300;
const PRIVATE_JWK_MEMBERS = ['d', 'p', 'q', 'dp', 'dq', 'qi', 'oth', 'k'];
const AUTHORIZE_KEYS = ['response_type', 'client_id', 'redirect_uri', 'scope', 'state',
  'code_challenge', 'code_challenge_method', 'resource', 'dpop_jkt', 'prompt', 'nonce'];

export function randomToken(bytes = 32) {
  return randomBytes(bytes).toString('base64url');
}

export function s256(text) {
  return createHash('sha256').update(text, 'ascii').digest('base64url');
}

// The "htu" form of a URL: scheme, host and path; no query, no fragment, default port dropped.
export function htuOf(urlText) {
  try {
    const u = new URL(urlText);
    return `${u.protocol}//${u.host}${u.pathname}`;
  } catch {
    return null;
  }
}

export class OAuth {
  constructor({ fixture, issuer, audiences }) {
    this.fixture = fixture;
    this.issuer = issuer;
    this.audiences = audiences;
    this.reset();
  }

  async init() {
    const { privateKey, publicKey } = await generateKeyPair('ES256', { extractable: true });
    this.signingKey = privateKey;
    this.publicKey = publicKey;
    this.publicJwk = { ...(await exportJWK(publicKey)), kid: 'mock-1', alg: 'ES256', use: 'sig' };
  }

  reset() {
    this.codes = new Map(); // code -> record
    this.accessTokens = new Map(); // jti -> record
    this.refreshTokens = new Map(); // token -> record
    this.seenProofJtis = new Map(); // jti -> seconds seen
    this.user = { ...this.fixture.user };
  }

  // Clients the site knows: the launcher, and each store app with its callback on its own origin.
  clientRedirect(clientId) {
    if (clientId === this.fixture.launcher_client.client_id) {
      return this.fixture.launcher_client.redirect_uri;
    }
    const app = [...this.fixture.apps, ...this.fixture.user_apps,
      ...(this.fixture.demo?.user_apps ?? [])].find((a) => a.slug === clientId);
    if (!app) return null;
    return `https://${app.slug}.${this.fixture.apps_domain}/auth/callback`;
  }

  // Reads an authorize request the way the site would. Answers {ok, params} or
  // {ok: false, error, description, redirectable} (redirectable: the error may go back to the
  // client's redirect_uri, which was found valid).
  readAuthorizeRequest(searchParams) {
    const params = {};
    for (const key of AUTHORIZE_KEYS) {
      const all = searchParams.getAll(key);
      if (all.length > 1) {
        return { ok: false, error: 'invalid_request', description: `${key} repeated`,
          redirectable: false };
      }
      if (all.length === 1 && all[0] !== '') params[key] = all[0];
    }
    const fail = (error, description, redirectable = true) =>
      ({ ok: false, error, description, redirectable, params });
    if (!params.client_id) return fail('invalid_request', 'client_id missing', false);
    const expected = this.clientRedirect(params.client_id);
    if (!expected) return fail('invalid_client', 'unknown client_id', false);
    if (params.redirect_uri !== expected) {
      return fail('invalid_request', 'redirect_uri is not registered for this client', false);
    }
    if (params.response_type !== 'code') {
      return fail('unsupported_response_type', 'response_type must be code');
    }
    if (!params.state) return fail('invalid_request', 'state missing');
    if (!params.code_challenge) return fail('invalid_request', 'code_challenge missing');
    if (!/^[A-Za-z0-9_-]{43}$/.test(params.code_challenge)) {
      return fail('invalid_request', 'code_challenge is not a S256 challenge');
    }
    if (params.code_challenge_method !== 'S256') {
      return fail('invalid_request', 'code_challenge_method must be S256');
    }
    if (params.dpop_jkt !== undefined && !/^[A-Za-z0-9_-]{43}$/.test(params.dpop_jkt)) {
      return fail('invalid_request', 'dpop_jkt is not a SHA-256 JWK thumbprint');
    }
    return { ok: true, params };
  }

  issueCode(params, user = this.user) {
    const code = randomToken(32);
    this.codes.set(code, {
      code,
      client_id: params.client_id,
      redirect_uri: params.redirect_uri,
      scope: params.scope || 'openid profile',
      code_challenge: params.code_challenge,
      dpop_jkt: params.dpop_jkt || null,
      resource: params.resource || null,
      user: { ...user },
      expires_ms: Date.now() + this.fixture.code_ttl_s * 1000,
      used: false,
    });
    return code;
  }

  // The redirect a browser follows after the site approved (or refused) an authorize request.
  redirectFor(params, decision) {
    const target = new URL(params.redirect_uri);
    if (decision === 'approve') {
      const code = this.issueCode(params);
      target.searchParams.append('code', code);
      target.searchParams.append('state', params.state);
      return { redirect: target.toString(), code, state: params.state };
    }
    const error = params.prompt === 'none' ? 'login_required' : 'access_denied';
    target.searchParams.append('error', error);
    if (params.state) target.searchParams.append('state', params.state);
    return { redirect: target.toString(), error, state: params.state ?? null };
  }

  // Checks one DPoP proof for a request. Answers {ok, jkt, claims} or {ok: false, error}.
  async verifyProof(proofHeaders, { method, url, accessToken }) {
    if (proofHeaders.length === 0) return { ok: false, error: 'no DPoP header' };
    if (proofHeaders.length > 1) return { ok: false, error: 'more than one DPoP header' };
    const proof = proofHeaders[0];
    let header;
    try {
      header = decodeProtectedHeader(proof);
    } catch {
      return { ok: false, error: 'not a JWS' };
    }
    if (!header.jwk || typeof header.jwk !== 'object') return { ok: false, error: 'no jwk' };
    if (PRIVATE_JWK_MEMBERS.some((m) => m in header.jwk)) {
      return { ok: false, error: 'jwk holds private key material' };
    }
    let verified;
    try {
      verified = await jwtVerify(proof, EmbeddedJWK, {
        typ: 'dpop+jwt',
        algorithms: PROOF_ALGORITHMS,
      });
    } catch (e) {
      return { ok: false, error: `signature or header: ${e.code || e.message}` };
    }
    const claims = verified.payload;
    const jkt = await calculateJwkThumbprint(header.jwk, 'sha256');
    const result = (error) => (error ? { ok: false, error, jkt, claims } : { ok: true, jkt, claims });
    if (typeof claims.jti !== 'string' || claims.jti.length < 8) return result('jti missing');
    if (claims.htm !== method) return result(`htm ${JSON.stringify(claims.htm)} is not ${method}`);
    const expectedHtu = htuOf(url);
    if (typeof claims.htu !== 'string' || htuOf(claims.htu) !== expectedHtu) {
      return result(`htu ${JSON.stringify(claims.htu)} is not ${expectedHtu}`);
    }
    const now = Math.floor(Date.now() / 1000);
    if (typeof claims.iat !== 'number' || Math.abs(now - claims.iat) > PROOF_IAT_WINDOW_S) {
      return result('iat outside the accepted window');
    }
    if (accessToken !== undefined) {
      if (claims.ath !== s256(accessToken)) return result('ath does not match the access token');
    }
    for (const [seenJti, at] of this.seenProofJtis) {
      if (now - at > 2 * PROOF_IAT_WINDOW_S) this.seenProofJtis.delete(seenJti);
    }
    if (this.seenProofJtis.has(claims.jti)) return result('jti replayed');
    this.seenProofJtis.set(claims.jti, now);
    return result(null);
  }

  async issueTokens({ clientId, scope, user, jkt, resource }) {
    const jti = randomToken(16);
    const now = Math.floor(Date.now() / 1000);
    const ttl = this.fixture.access_token_ttl_s;
    const access = await new SignJWT({
      client_id: clientId,
      scope,
      cnf: { jkt },
      ...(resource ? { resource } : {}),
      email: user.email,
      name: user.name,
    })
      .setProtectedHeader({ alg: 'ES256', typ: 'at+jwt', kid: 'mock-1' })
      .setIssuer(this.issuer)
      .setSubject(user.id)
      .setAudience(this.audiences)
      .setIssuedAt(now)
      .setExpirationTime(now + ttl)
      .setJti(jti)
      .sign(this.signingKey);
    this.accessTokens.set(jti, { jti, client_id: clientId, sub: user.id, jkt, scope,
      expires_s: now + ttl, expired: false });
    const refresh = randomToken(32);
    this.refreshTokens.set(refresh, { client_id: clientId, scope, user: { ...user }, jkt,
      resource: resource || null, used: false });
    return {
      access_token: access,
      token_type: 'DPoP',
      expires_in: ttl,
      refresh_token: refresh,
      scope,
    };
  }

  // The token endpoint. Answers {status, body}.
  async token(form, proof) {
    const err = (error, description, status = 400) =>
      ({ status, body: { error, error_description: description } });
    if (!proof.ok) return err('invalid_dpop_proof', proof.error);
    const grant = form.get('grant_type');
    if (grant === 'authorization_code') {
      const code = this.codes.get(form.get('code') || '');
      if (!code) return err('invalid_grant', 'unknown code');
      if (code.used) return err('invalid_grant', 'code already used');
      if (Date.now() > code.expires_ms) return err('invalid_grant', 'code expired');
      if (form.get('client_id') !== code.client_id) return err('invalid_grant', 'client_id differs');
      if (form.get('redirect_uri') !== code.redirect_uri) {
        return err('invalid_grant', 'redirect_uri differs');
      }
      const verifier = form.get('code_verifier') || '';
      if (!/^[A-Za-z0-9._~-]{43,128}$/.test(verifier)) {
        return err('invalid_grant', 'code_verifier malformed');
      }
      if (s256(verifier) !== code.code_challenge) {
        return err('invalid_grant', 'code_verifier does not match code_challenge');
      }
      if (code.dpop_jkt && code.dpop_jkt !== proof.jkt) {
        return err('invalid_dpop_proof', 'proof key differs from dpop_jkt of the authorize request');
      }
      code.used = true;
      return { status: 200, body: await this.issueTokens({ clientId: code.client_id,
        scope: code.scope, user: code.user, jkt: proof.jkt, resource: code.resource }) };
    }
    if (grant === 'refresh_token') {
      const token = form.get('refresh_token') || '';
      const record = this.refreshTokens.get(token);
      if (!record) return err('invalid_grant', 'unknown refresh token');
      if (record.used) return err('invalid_grant', 'refresh token already used');
      const clientId = form.get('client_id');
      if (clientId !== null && clientId !== record.client_id) {
        return err('invalid_grant', 'client_id differs');
      }
      if (record.jkt !== proof.jkt) {
        return err('invalid_dpop_proof', 'proof key differs from the refresh token\'s key');
      }
      record.used = true;
      return { status: 200, body: await this.issueTokens({ clientId: record.client_id,
        scope: record.scope, user: record.user, jkt: proof.jkt, resource: record.resource }) };
    }
    return err('unsupported_grant_type', `grant_type ${JSON.stringify(grant)}`);
  }

  // Checks "Authorization: DPoP <token>" with its proof. Answers {ok, token claims, jkt} or
  // {ok: false, error ("invalid_token" / "invalid_dpop_proof"), description}.
  async authenticate(authorizationHeaders, proofHeaders, { method, url }) {
    const fail = (error, description) => ({ ok: false, error, description });
    if (authorizationHeaders.length !== 1) return fail('invalid_token', 'one Authorization header');
    const m = /^(\S+) (\S+)$/.exec(authorizationHeaders[0]);
    if (!m) return fail('invalid_token', 'malformed Authorization header');
    if (m[1].toLowerCase() !== 'dpop') return fail('invalid_token', `scheme ${m[1]} is not DPoP`);
    const token = m[2];
    let claims;
    try {
      ({ payload: claims } = await jwtVerify(token, this.publicKey, { issuer: this.issuer,
        typ: 'at+jwt', algorithms: ['ES256'] }));
    } catch (e) {
      return fail('invalid_token', `access token: ${e.code || e.message}`);
    }
    const record = this.accessTokens.get(claims.jti);
    if (!record) return fail('invalid_token', 'unknown access token');
    if (record.expired) return fail('invalid_token', 'access token expired');
    const proof = await this.verifyProof(proofHeaders, { method, url, accessToken: token });
    if (!proof.ok) return { ...fail('invalid_dpop_proof', proof.error), proof };
    if (proof.jkt !== claims.cnf?.jkt) {
      return { ...fail('invalid_dpop_proof', 'proof key is not the token\'s cnf.jkt'), proof };
    }
    return { ok: true, claims, jkt: proof.jkt, proof };
  }

  expireAccessTokens() {
    let n = 0;
    for (const record of this.accessTokens.values()) {
      if (!record.expired) {
        record.expired = true;
        n++;
      }
    }
    return n;
  }

  // A deleted account: every token issued to it so far stops working.
  revokeUser(sub) {
    for (const record of this.accessTokens.values()) {
      if (record.sub === sub) record.expired = true;
    }
    for (const [token, record] of this.refreshTokens) {
      if (record.user.id === sub) this.refreshTokens.delete(token);
    }
  }

  snapshot() {
    return {
      user: this.user,
      codes: [...this.codes.values()].map((c) => ({ ...c })),
      access_tokens: [...this.accessTokens.values()].map((t) => ({ ...t })),
      refresh_tokens: [...this.refreshTokens.entries()].map(([token, r]) => ({ token, ...r })),
    };
  }
}
