// Walks the mock's sign-in and API as the launcher does (PKCE S256, DPoP proofs, bound tokens,
// refresh, app sign-in broker, tools' session, catalogue etags) and checks every answer; also the
// refusals a client must meet. Run inside run-in-netns.sh with NODE_EXTRA_CA_CERTS=$TESTBED_CA.
// Prints one line per failed check; exit status 0 when all passed.
import assert from 'node:assert/strict';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { SignJWT, calculateJwkThumbprint, exportJWK, generateKeyPair } from 'jose';

const fixture = JSON.parse(await (await import('node:fs')).promises.readFile(
  new URL('./fixture.json', import.meta.url), 'utf8'));
const SITE = `https://${fixture.site_domain}`;
const API = `https://${Object.keys(fixture.hosts).find((h) => fixture.hosts[h] === 'api')}`;
const ADMIN = process.env.MOCK_ADMIN;
const TOKEN = `${SITE}/api/auth/oauth2/token`;
const b64url = (buf) => Buffer.from(buf).toString('base64url');
const s256 = (text) => b64url(createHash('sha256').update(text).digest());

async function newKey() {
  const { privateKey, publicKey } = await generateKeyPair('ES256', { extractable: true });
  const jwk = await exportJWK(publicKey);
  return { privateKey, jwk, jkt: await calculateJwkThumbprint(jwk, 'sha256') };
}

function proof(key, method, url, { accessToken, iat, jti } = {}) {
  const claims = { htm: method, htu: url, jti: jti ?? randomUUID() };
  if (accessToken) claims.ath = s256(accessToken);
  return new SignJWT(claims)
    .setProtectedHeader({ alg: 'ES256', typ: 'dpop+jwt', jwk: key.jwk })
    .setIssuedAt(iat ?? Math.floor(Date.now() / 1000))
    .sign(key.privateKey);
}

async function call(method, url, { headers = {}, body } = {}) {
  const r = await fetch(url, { method, headers, body, redirect: 'manual' });
  const text = await r.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {
    // not JSON
  }
  return { status: r.status, headers: r.headers, text, json };
}

const admin = (method, path, body) => call(method, ADMIN + path,
  { headers: { 'content-type': 'application/json' }, body: body && JSON.stringify(body) });

const form = (pairs) => new URLSearchParams(pairs).toString();
const FORM = { 'content-type': 'application/x-www-form-urlencoded' };

async function signInLauncher(key) {
  const verifier = b64url(randomBytes(32));
  const authorize = new URL(`${SITE}/api/auth/oauth2/authorize`);
  for (const [k, v] of [['response_type', 'code'], ['client_id', 'home'],
    ['redirect_uri', 'corvella://auth/callback'], ['scope', 'openid profile offline_access'],
    ['state', 'st-1'], ['code_challenge', s256(verifier)], ['code_challenge_method', 'S256'],
    ['dpop_jkt', key.jkt]]) authorize.searchParams.append(k, v);
  const approved = (await admin('POST', '/authorize', { url: authorize.toString() })).json;
  assert.equal(approved.ok, true);
  const callback = new URL(approved.redirect);
  assert.equal(`${callback.protocol}//${callback.host}${callback.pathname}`,
    'corvella://auth/callback');
  assert.equal(callback.searchParams.get('state'), 'st-1');
  const code = callback.searchParams.get('code');
  const tokenAnswer = await call('POST', TOKEN, {
    headers: { ...FORM, dpop: await proof(key, 'POST', TOKEN) },
    body: form([['grant_type', 'authorization_code'], ['code', code], ['client_id', 'home'],
      ['redirect_uri', 'corvella://auth/callback'], ['code_verifier', verifier]]),
  });
  assert.equal(tokenAnswer.status, 200, tokenAnswer.text);
  assert.equal(tokenAnswer.json.token_type, 'DPoP');
  return { code, verifier, tokens: tokenAnswer.json };
}

const authed = async (key, token, method, url, extra = {}) => ({
  ...extra.headers,
  authorization: `DPoP ${token}`,
  dpop: await proof(key, method, url, { accessToken: token }),
});

const checks = [];
const check = (name, fn) => checks.push([name, fn]);

check('launcher sign-in, userinfo and API account', async () => {
  const key = await newKey();
  const { tokens } = await signInLauncher(key);
  const me = await call('GET', `${API}/v1/me`,
    { headers: await authed(key, tokens.access_token, 'GET', `${API}/v1/me`) });
  assert.equal(me.status, 200, me.text);
  assert.equal(me.json.email, fixture.user.email);
  const info = `${SITE}/api/auth/oauth2/userinfo`;
  const ui = await call('GET', info, { headers: await authed(key, tokens.access_token, 'GET', info) });
  assert.equal(ui.json.sub, fixture.user.id);
});

check('a code is single-use and needs the right verifier and key', async () => {
  const key = await newKey();
  const other = await newKey();
  const verifier = b64url(randomBytes(32));
  const url = new URL(`${SITE}/api/auth/oauth2/authorize`);
  for (const [k, v] of [['response_type', 'code'], ['client_id', 'home'],
    ['redirect_uri', 'corvella://auth/callback'], ['state', 's'],
    ['code_challenge', s256(verifier)], ['code_challenge_method', 'S256'],
    ['dpop_jkt', key.jkt]]) url.searchParams.append(k, v);
  const code = new URL((await admin('POST', '/authorize', { url: url.toString() })).json.redirect)
    .searchParams.get('code');
  const redeem = async (k, v) => call('POST', TOKEN, {
    headers: { ...FORM, dpop: await proof(k, 'POST', TOKEN) },
    body: form([['grant_type', 'authorization_code'], ['code', code], ['client_id', 'home'],
      ['redirect_uri', 'corvella://auth/callback'], ['code_verifier', v]]),
  });
  assert.equal((await redeem(key, b64url(randomBytes(32)))).json.error, 'invalid_grant');
  assert.equal((await redeem(other, verifier)).json.error, 'invalid_dpop_proof');
  assert.equal((await redeem(key, verifier)).status, 200);
  assert.equal((await redeem(key, verifier)).json.error, 'invalid_grant');
});

check('proofs: wrong htm, htu, ath, stale iat, replayed jti, other key are refused', async () => {
  const key = await newKey();
  const other = await newKey();
  const { tokens } = await signInLauncher(key);
  const url = `${API}/v1/me`;
  const t = tokens.access_token;
  const jti = randomUUID();
  const cases = [
    [await proof(key, 'POST', url, { accessToken: t }), 'invalid_dpop_proof'],
    [await proof(key, 'GET', `${API}/v1/other`, { accessToken: t }), 'invalid_dpop_proof'],
    [await proof(key, 'GET', url, { accessToken: `${t}x` }), 'invalid_dpop_proof'],
    [await proof(key, 'GET', url), 'invalid_dpop_proof'],
    [await proof(key, 'GET', url, { accessToken: t, iat: Math.floor(Date.now() / 1000) - 3600 }),
      'invalid_dpop_proof'],
    [await proof(other, 'GET', url, { accessToken: t }), 'invalid_dpop_proof'],
  ];
  for (const [p, error] of cases) {
    const r = await call('GET', url, { headers: { authorization: `DPoP ${t}`, dpop: p } });
    assert.equal(r.status, 401);
    assert.equal(r.json.error, error);
  }
  const first = await proof(key, 'GET', url, { accessToken: t, jti });
  const ok = await call('GET', url, { headers: { authorization: `DPoP ${t}`, dpop: first } });
  assert.equal(ok.status, 200);
  const again = await call('GET', url, { headers: { authorization: `DPoP ${t}`, dpop: first } });
  assert.equal(again.status, 401);
  const bearer = await call('GET', url, { headers: { authorization: `Bearer ${t}`,
    dpop: await proof(key, 'GET', url, { accessToken: t }) } });
  assert.equal(bearer.status, 401);
  assert.match(bearer.headers.get('www-authenticate'), /^DPoP /);
});

check('refresh rotates and keeps the key binding; expired tokens are refused', async () => {
  const key = await newKey();
  const { tokens } = await signInLauncher(key);
  await admin('POST', '/expire-tokens');
  const url = `${API}/v1/me`;
  const expired = await call('GET', url, { headers: await authed(key, tokens.access_token, 'GET', url) });
  assert.equal(expired.json.error, 'invalid_token');
  const refresh = async (k, rt) => call('POST', TOKEN, {
    headers: { ...FORM, dpop: await proof(k, 'POST', TOKEN) },
    body: form([['grant_type', 'refresh_token'], ['refresh_token', rt], ['client_id', 'home']]),
  });
  assert.equal((await refresh(await newKey(), tokens.refresh_token)).json.error,
    'invalid_dpop_proof');
  const renewed = await refresh(key, tokens.refresh_token);
  assert.equal(renewed.status, 200, renewed.text);
  assert.notEqual(renewed.json.refresh_token, tokens.refresh_token);
  assert.equal((await refresh(key, tokens.refresh_token)).json.error, 'invalid_grant');
  const me = await call('GET', url,
    { headers: await authed(key, renewed.json.access_token, 'GET', url) });
  assert.equal(me.status, 200);
});

check('app sign-in broker: code for the app, redeemable by the app', async () => {
  const key = await newKey();
  const { tokens } = await signInLauncher(key);
  const url = `${SITE}/api/shell/authorize`;
  const verifier = `verifier.notes.${'x'.repeat(40)}`;
  const request = { response_type: 'code', client_id: 'notes',
    redirect_uri: `https://notes.${fixture.apps_domain}/auth/callback`, scope: 'openid',
    state: 'app-state', code_challenge: s256(verifier), code_challenge_method: 'S256' };
  const answer = await call('POST', url, { headers: await authed(key, tokens.access_token, 'POST',
    url, { headers: { 'content-type': 'application/json' } }), body: JSON.stringify(request) });
  assert.equal(answer.status, 200, answer.text);
  assert.match(answer.json.code, /^[A-Za-z0-9_-]+$/);
  const wrong = await call('POST', url, { headers: await authed(key, tokens.access_token, 'POST',
    url), body: JSON.stringify({ ...request, redirect_uri: `${request.redirect_uri}/` }) });
  assert.equal(wrong.status, 400);
  const appKey = await newKey();
  const redeemed = await call('POST', TOKEN, {
    headers: { ...FORM, dpop: await proof(appKey, 'POST', TOKEN),
      origin: `https://notes.${fixture.apps_domain}` },
    body: form([['grant_type', 'authorization_code'], ['code', answer.json.code],
      ['client_id', 'notes'], ['redirect_uri', request.redirect_uri], ['code_verifier', verifier]]),
  });
  assert.equal(redeemed.status, 200, redeemed.text);
  assert.equal(redeemed.headers.get('access-control-allow-origin'),
    `https://notes.${fixture.apps_domain}`);
});

check('tools session: create, replace, end; the tool page sees the cookie', async () => {
  const key = await newKey();
  const { tokens } = await signInLauncher(key);
  const url = `${SITE}/api/shell/tool-session`;
  const json = { 'content-type': 'application/json' };
  const first = await call('POST', url, { headers: await authed(key, tokens.access_token, 'POST',
    url, { headers: json }), body: '{}' });
  assert.equal(first.status, 200, first.text);
  assert.equal(first.json.name, '__Secure-corvella.session_token');
  assert.ok(first.json.expiresAt > Date.now());
  const page = await call('GET', `${SITE}/converter`,
    { headers: { cookie: `${first.json.name}=${first.json.value}` } });
  assert.match(page.text, /data-session="signed-in"/);
  const second = await call('POST', url, { headers: await authed(key, tokens.access_token, 'POST',
    url, { headers: json }), body: JSON.stringify({ replaces: first.json.sessionId }) });
  assert.equal(second.status, 200);
  const stale = await call('GET', `${SITE}/converter`,
    { headers: { cookie: `${first.json.name}=${first.json.value}` } });
  assert.match(stale.text, /data-session="signed-out"/);
  const end = await call('DELETE', url, { headers: await authed(key, tokens.access_token, 'DELETE',
    url, { headers: json }), body: JSON.stringify({ sessionId: second.json.sessionId }) });
  assert.equal(end.status, 204);
});

check('catalogue etag and 304', async () => {
  const first = await call('GET', `${API}/v1/catalog?platform=linux`);
  assert.equal(first.status, 200);
  const etag = first.headers.get('etag');
  assert.ok(first.json.entries.length >= 3);
  const again = await call('GET', `${API}/v1/catalog`, { headers: { 'if-none-match': etag } });
  assert.equal(again.status, 304);
  await admin('PUT', '/catalog', { entries: [] });
  const changed = await call('GET', `${API}/v1/catalog`, { headers: { 'if-none-match': etag } });
  assert.equal(changed.status, 200);
  assert.notEqual(changed.headers.get('etag'), etag);
  await admin('DELETE', '/catalog');
});

const apiCall = async (key, token, method, url, body) => call(method, url, {
  headers: await authed(key, token, method, url,
    { headers: body === undefined ? {} : { 'content-type': 'application/json' } }),
  body: body === undefined ? undefined : JSON.stringify(body),
});

check('catalogue has apps, games and tools, each listed once, with its collections', async () => {
  const doc = (await call('GET', `${API}/v1/catalog?version=0.3.4&platform=linux&store=direct`)).json;
  const slugs = doc.entries.map((e) => e.slug);
  assert.equal(new Set(slugs).size, slugs.length);
  assert.ok(doc.entries.length >= 24 && doc.entries.length <= 1000);
  for (const category of ['app', 'game', 'tool']) {
    assert.ok(doc.entries.filter((e) => e.category === category).length >= 4, category);
  }
  for (const e of doc.entries) {
    assert.match(e.themeColor, /^#[0-9a-f]{6}$/);
    assert.equal(e.icon, e.installable === 'web' ? ''
      : `https://${e.slug}.${fixture.apps_domain}/icon-192.png`);
  }
  for (const c of doc.collections) for (const slug of c.slugs) assert.ok(slugs.includes(slug), slug);
});

check('pins are kept per person; recommendations leave pinned apps out', async () => {
  const key = await newKey();
  const { tokens } = await signInLauncher(key);
  const t = tokens.access_token;
  assert.deepEqual((await apiCall(key, t, 'GET', `${API}/v1/me/pins`)).json, { pins: [] });
  const before = (await apiCall(key, t, 'GET', `${API}/v1/me/recommendations`)).json.apps;
  assert.ok(before.length > 0);
  const put = await apiCall(key, t, 'PUT', `${API}/v1/me/pins`,
    { pins: [before[0].slug, 'notes', 'notes'] });
  assert.equal(put.status, 200, put.text);
  assert.deepEqual(put.json.pins.map((p) => p.slug), [before[0].slug, 'notes']);
  const after = (await apiCall(key, t, 'GET', `${API}/v1/me/recommendations`)).json.apps;
  assert.ok(!after.some((a) => a.slug === before[0].slug));
  const bad = await apiCall(key, t, 'PUT', `${API}/v1/me/pins`, { pins: ['Not A Slug'] });
  assert.equal(bad.status, 400);
  assert.equal((await admin('GET', '/account')).json.pins.length, 2);
});

check('the demo seed gives own apps, pins and schedules; deletion forgets them and the tokens',
  async () => {
    const key = await newKey();
    const { tokens } = await signInLauncher(key);
    const t = tokens.access_token;
    await admin('POST', '/seed-demo', { tz: 'Europe/Berlin' });
    const apps = (await apiCall(key, t, 'GET', `${API}/v1/me/apps`)).json.apps;
    assert.deepEqual(apps.map((a) => a.slug), fixture.demo.user_apps.map((a) => a.slug));
    assert.ok(apps.some((a) => a.status === 'live' && a.shell));
    const schedules = (await apiCall(key, t, 'GET', `${API}/v1/me/shell-schedules`)).json.apps;
    assert.deepEqual(schedules.map((a) => a.app), fixture.demo.reminders);
    assert.equal(schedules[0].schedules[0].tz, 'Europe/Berlin');
    const url = `${SITE}/api/shell/delete-account`;
    const gone = await apiCall(key, t, 'POST', url, { confirm: 'delete' });
    assert.equal(gone.status, 200);
    assert.equal((await apiCall(key, t, 'GET', `${API}/v1/me/apps`)).status, 401);
    const again = await signInLauncher(await newKey());
    assert.ok(again.tokens.access_token);
    assert.deepEqual((await admin('GET', '/account')).json.apps, []);
  });

check('an app keeps reminders for whoever signed in on its origin', async () => {
  const origin = `https://notes.${fixture.apps_domain}`;
  const anonymous = await call('POST', `${origin}/api/reminders`, { body: '{"inMinutes":1}' });
  assert.equal(anonymous.status, 401);
  const approved = (await admin('POST', '/authorize', { url: (() => {
    const u = new URL(`${SITE}/api/auth/oauth2/authorize`);
    for (const [k, v] of [['response_type', 'code'], ['client_id', 'notes'],
      ['redirect_uri', `${origin}/auth/callback`], ['state', 's'],
      ['code_challenge', s256('v'.repeat(43))], ['code_challenge_method', 'S256']]) {
      u.searchParams.append(k, v);
    }
    return u.toString();
  })() })).json;
  const callback = await call('GET', approved.redirect);
  const cookie = callback.headers.get('set-cookie').split(';')[0];
  const page = await call('GET', `${origin}/`, { headers: { cookie } });
  assert.match(page.text, /Signed in as /);
  const soon = await call('POST', `${origin}/api/reminders`,
    { headers: { cookie }, body: JSON.stringify({ inMinutes: 1, tz: 'Asia/Tokyo' }) });
  assert.equal(soon.status, 200, soon.text);
  assert.equal(soon.json.schedule.rule.kind, 'once');
  const offered = await call('POST', `${origin}/api/reminders`,
    { headers: { cookie }, body: JSON.stringify({ template: 'review', tz: 'UTC' }) });
  assert.equal(offered.status, 200, offered.text);
  const kept = (await admin('GET', '/account')).json.schedules;
  assert.deepEqual(kept.map((a) => [a.app, a.schedules.length]), [['notes', 2]]);
});

check('the analytics intake decodes and keeps what it receives', async () => {
  const { gzipSync } = await import('node:zlib');
  const host = `https://${Object.keys(fixture.hosts).find((h) => fixture.hosts[h] === 'analytics')}`;
  const event = (name, n) => ({ event: name, properties: { distinct_id: 'd1', n }, uuid: `u${n}` });
  const plain = await call('POST', `${host}/i/v0/e/`,
    { headers: { 'content-type': 'application/json' }, body: JSON.stringify(event('$exception', 1)) });
  assert.equal(plain.status, 200);
  const zipped = await call('POST', `${host}/e/?compression=gzip-js`,
    { body: gzipSync(JSON.stringify([event('app_time', 2), event('app_time', 3)])) });
  assert.equal(zipped.status, 200);
  const b64 = Buffer.from(JSON.stringify({ batch: [event('$pageview', 4)] })).toString('base64');
  const formed = await call('POST', `${host}/batch/`,
    { headers: FORM, body: form([['data', b64]]) });
  assert.equal(formed.status, 200);
  assert.equal((await call('POST', `${host}/i/v0/e/`, { body: 'not events' })).status, 400);
  assert.equal((await call('POST', `${host}/i/v0/e/`, { body: 'x'.repeat(1024 * 1024 + 1) }))
    .status, 413);
  const all = (await admin('GET', '/analytics')).json.events;
  assert.deepEqual(all.map((e) => [e.event, e.properties.n]),
    [['$exception', 1], ['app_time', 2], ['app_time', 3], ['$pageview', 4]]);
  assert.equal((await admin('GET', '/analytics?event=app_time&since=2')).json.events.length, 1);
  assert.equal((await call('POST', `${host}/flags/?v=2`, { body: '{}' })).json.sessionRecording,
    false);
});

check('the sign-in page approves the request it was shown for', async () => {
  await admin('PUT', '/browser', { decision: 'ignore' });
  const u = new URL(`${SITE}/api/auth/oauth2/authorize`);
  for (const [k, v] of [['response_type', 'code'], ['client_id', 'home'],
    ['redirect_uri', 'corvella://auth/callback'], ['state', 'st-9'],
    ['code_challenge', s256('w'.repeat(43))], ['code_challenge_method', 'S256']]) {
    u.searchParams.append(k, v);
  }
  const page = await call('GET', u.toString());
  assert.match(page.text, /<title>Sign in to Corvella<\/title>/);
  assert.match(page.text, /id="method-email"/);
  const fields = [...page.text.matchAll(/type="hidden" name="([^"]+)" value="([^"]*)"/g)]
    .map((m) => [m[1], m[2].replace(/&amp;/g, '&')]);
  const done = await call('POST', `${SITE}/api/auth/sign-in`,
    { headers: FORM, body: form([...fields, ['chosen', 'email']]) });
  assert.equal(done.status, 302);
  const back = new URL(done.headers.get('location'));
  assert.equal(back.searchParams.get('state'), 'st-9');
  assert.ok(back.searchParams.get('code'));
});

let failed = 0;
for (const [name, fn] of checks) {
  await admin('POST', '/reset');
  try {
    await fn();
  } catch (e) {
    failed++;
    console.log(`FAILED: ${name}: ${e.stack || e}`);
  }
}
await admin('POST', '/reset');
console.log(`${checks.length - failed} of ${checks.length} checks passed`);
process.exit(failed ? 1 : 0);
