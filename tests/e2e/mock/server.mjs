// Stand-in for the maker's services in end-to-end tests: the site (sign-in, tools' session, app
// sign-in broker endpoint, tool pages), the API (catalogue, account), the analytics and download
// hosts and the store apps' own origins, all over TLS on their real host names. Tests steer it and
// read its request log through the admin host (see tests/e2e/testbed/README.md).
//
//   node server.mjs --cert leaf.pem --key leaf.key [--listen 127.0.0.1:443] [--fixture file]
//   node server.mjs --print-setup        what the test bed needs: lines "host NAME" (names that
//                                        must resolve to the mock), "cert NAME" (DNS names of the
//                                        leaf certificate) and "admin URL" (the admin host)
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { createHash } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { downloadsAdmin, resetDownloads, serveDownload } from './lib/downloads.mjs';


const here = path.dirname(fileURLToPath(import.meta.url));
const BODY_LIMIT = 32 * 1024 * 1024;
const LOG_LIMIT = 5000;
const SESSION_COOKIE = '__Secure-corvella.session_token';

function parseArgs(argv) {
  const opts = { listen: '127.0.0.1:443', fixture: path.join(here, 'fixture.json') };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--print-setup') opts.print = true;
    else if (['--cert', '--key', '--listen', '--fixture'].includes(a)) opts[a.slice(2)] = argv[++i];
    else throw new Error(`unknown argument ${a}`);
  }
  return opts;
}

const opts = parseArgs(process.argv.slice(2));
const fixture = JSON.parse(fs.readFileSync(opts.fixture, 'utf8'));
const SITE = fixture.site_domain;
const APPS = fixture.apps_domain;
const roleHosts = (role) => Object.keys(fixture.hosts).filter((h) => fixture.hosts[h] === role);
const API_HOST = roleHosts('api')[0];
// Every app origin the stand-in serves: the catalogue's apps and the user-made apps it knows of.
const userMadeApps = () => [...fixture.user_apps, ...(fixture.demo?.user_apps ?? [])];
const servedApps = () => [...fixture.apps.filter((a) => a.installable !== 'web'), ...userMadeApps()];
const tools = () => fixture.apps.filter((a) => a.installable === 'web');

function allHosts() {
  return [...Object.keys(fixture.hosts), ...servedApps().map((a) => `${a.slug}.${APPS}`)];
}

if (opts.print) {
  const certNames = new Set([SITE, `*.${SITE}`, `*.${APPS}`, ...allHosts()]);
  const lines = [...allHosts().map((h) => `host ${h}`), ...[...certNames].map((n) => `cert ${n}`),
    `admin https://${roleHosts('admin')[0]}`];
  process.stdout.write(`${lines.join('\n')}\n`);
  process.exit(0);
}

// Loaded only for serving: printing the set-up stays quick.
const { OAuth, randomToken } = await import('./lib/oauth.mjs');
const { iconPng, sizedPng } = await import('./lib/png.mjs');
const { streamEndlessly, streamSlowly } = await import('./lib/endless.mjs');
const { appCallbackPage, appPage, clickOutPage, errorPage, floodPage, foreignPage,
  frameProbePage, framesPage, signInWaitingPage, sitePage, toolPage } =
  await import('./lib/pages.mjs');
const { People, isSlug, isTimeZone, scheduleFromTemplate, soonSchedule } =
  await import('./lib/people.mjs');
const { CAPTURE_PATHS, FLAG_PATHS, FLAGS_ANSWER, Intake, decodeCapture } =
  await import('./lib/analytics.mjs');

// ---------------------------------------------------------------------------------------------
// State that tests steer through the admin host

const oauth = new OAuth({ fixture, issuer: `https://${SITE}`,
  audiences: [`https://${SITE}`, `https://${API_HOST}`] });
await oauth.init();

const state = {
  seq: 0,
  log: [],
  knobs: [],
  knobSeq: 0,
  browserDecision: 'approve',
  catalog: null,
  sessions: new Map(), // cookie value -> {sessionId, user, expiresAt, ended}
  deletedAccounts: [],
  appSessions: new Map(), // app cookie value -> {slug, user}
  pushForgotten: [],
};
const people = new People(fixture);
const intake = new Intake();

function defaultCatalog() {
  const optional = (a) => Object.fromEntries(['tags', 'runsOn', 'presentation']
    .filter((key) => a[key] !== undefined).map((key) => [key, a[key]]));
  return {
    entries: fixture.apps.map((a) => ({
      slug: a.slug,
      name: a.name,
      category: a.category,
      icon: a.installable === 'web' ? '' : `https://${a.slug}.${APPS}/icon-192.png`,
      themeColor: a.themeColor,
      installable: a.installable,
      description: a.description,
      device: a.device,
      ...optional(a),
    })),
    collections: fixture.collections ?? [],
  };
}

function resetState() {
  state.log = [];
  state.knobs = [];
  state.browserDecision = 'approve';
  state.catalog = defaultCatalog();
  state.sessions = new Map();
  state.deletedAccounts = [];
  state.appSessions = new Map();
  state.pushForgotten = [];
  people.reset();
  intake.reset();
  oauth.reset();
}
resetState();

function catalogAnswer() {
  const body = JSON.stringify(state.catalog);
  const etag = `"${createHash('sha256').update(body).digest('hex').slice(0, 20)}"`;
  return { body, etag };
}

// ---------------------------------------------------------------------------------------------
// Helpers

function headerValues(req, name) {
  const out = [];
  for (let i = 0; i < req.rawHeaders.length; i += 2) {
    if (req.rawHeaders[i].toLowerCase() === name) out.push(req.rawHeaders[i + 1]);
  }
  return out;
}

// The languages of an Accept-Language header, most wanted first ("ja-JP, en;q=0.5").
function acceptedLanguages(req) {
  return String(req.headers['accept-language'] ?? '')
    .split(',')
    .map((part) => {
      const [tag, ...params] = part.trim().split(';');
      const q = params.map((param) => /^\s*q=([0-9.]+)\s*$/.exec(param)).find(Boolean);
      return { tag: tag.trim().toLowerCase(), q: q ? Number(q[1]) : 1 };
    })
    .filter(({ tag, q }) => tag && q > 0)
    .sort((a, b) => b.q - a.q)
    .map(({ tag }) => tag);
}

// The site's own words in the first accepted language it has them in (a tag or its language).
function inLanguage(texts, languages) {
  for (const tag of languages) {
    const text = texts?.[tag] ?? texts?.[tag.split('-')[0]];
    if (text) return text;
  }
  return undefined;
}

function send(res, status, body, headers = {}) {
  const buf = Buffer.isBuffer(body) ? body : Buffer.from(body ?? '', 'utf8');
  const noBody = status === 204 || status === 304;
  res.writeHead(status, noBody ? headers : { 'content-length': buf.length, ...headers });
  res.end(noBody ? undefined : buf);
}

function sendJson(res, status, value, headers = {}) {
  send(res, status, JSON.stringify(value), { 'content-type': 'application/json', ...headers });
}

function sendHtml(res, status, text, headers = {}) {
  send(res, status, text, { 'content-type': 'text/html; charset=utf-8', ...headers });
}

function parseJsonBody(body) {
  try {
    return { ok: true, value: JSON.parse(body.toString('utf8')) };
  } catch {
    return { ok: false };
  }
}

function decodeUtf8(buf) {
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(buf), exact: true };
  } catch {
    return { text: buf.toString('utf8'), exact: false };
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function isMakerOrigin(origin) {
  try {
    const u = new URL(origin);
    return u.protocol === 'https:' && u.port === '' &&
      (u.hostname === SITE || u.hostname.endsWith(`.${SITE}`) || u.hostname.endsWith(`.${APPS}`));
  } catch {
    return false;
  }
}

// Pages of the maker's and the apps' origins may call the auth and API endpoints from a browser.
function applyCors(req, res) {
  const origin = req.headers.origin;
  if (!origin || !isMakerOrigin(origin)) return;
  res.setHeader('access-control-allow-origin', origin);
  res.setHeader('vary', 'Origin');
  res.setHeader('access-control-allow-headers', 'authorization, content-type, dpop');
  res.setHeader('access-control-allow-methods', 'GET, POST, DELETE, OPTIONS');
  res.setHeader('access-control-expose-headers', 'dpop-nonce, etag, www-authenticate');
}

function unauthorized(res, auth) {
  const algs = 'ES256 ES384 ES512 RS256 PS256 EdDSA';
  sendJson(res, 401, { error: auth.error, error_description: auth.description }, {
    'www-authenticate': `DPoP error="${auth.error}", algs="${algs}"`,
  });
}

// Authenticates a DPoP-bound request and records the outcome in the log entry.
async function authenticate(ctx) {
  const auth = await oauth.authenticate(headerValues(ctx.req, 'authorization'),
    headerValues(ctx.req, 'dpop'), { method: ctx.req.method, url: ctx.fullUrl });
  ctx.entry.auth = auth.ok
    ? { ok: true, sub: auth.claims.sub, client_id: auth.claims.client_id, jkt: auth.jkt }
    : { ok: false, error: auth.error, description: auth.description };
  if (auth.proof) {
    ctx.entry.dpop = { ok: auth.proof.ok, error: auth.proof.error ?? null,
      jkt: auth.proof.jkt ?? null, claims: auth.proof.claims ?? null };
  }
  if (!auth.ok) unauthorized(ctx.res, auth);
  return auth.ok ? auth : null;
}

function userOf(claims) {
  return { id: claims.sub, email: claims.email, name: claims.name };
}

// ---------------------------------------------------------------------------------------------
// Knobs: per-request overrides set by tests

const KNOB_KEYS = ['host', 'path', 'path_prefix', 'method', 'status', 'delay_ms', 'body',
  'body_base64', 'json', 'body_size', 'content_type', 'headers', 'redirect', 'times', 'reset',
  'cut_short', 'body_delay_ms', 'endless', 'bytes_per_second', 'png'];

function validateKnob(k) {
  if (typeof k !== 'object' || k === null || Array.isArray(k)) return 'a knob is a JSON object';
  for (const key of Object.keys(k)) if (!KNOB_KEYS.includes(key)) return `unknown knob key ${key}`;
  if (k.path === undefined && k.path_prefix === undefined) return 'path or path_prefix is required';
  if (k.png !== undefined) {
    const side = (v) => Number.isInteger(v) && v >= 1 && v <= 0x7fffffff;
    if (typeof k.png !== 'object' || k.png === null || !side(k.png.width) || !side(k.png.height)) {
      return 'png is {"width", "height"} with sides of 1 to 2^31 - 1';
    }
    // The stand-in deflates the rows in one piece: it keeps to images it can hold.
    if (Math.ceil(k.png.width / 8 + 1) * k.png.height > 256 * 1024 * 1024) {
      return 'png: more than 256 MiB of rows';
    }
  }
  if (k.bytes_per_second !== undefined &&
      !(Number.isInteger(k.bytes_per_second) && k.bytes_per_second > 0)) {
    return 'bytes_per_second is a positive integer';
  }
  return null;
}

function findKnob(method, host, pathname) {
  for (let i = state.knobs.length - 1; i >= 0; i--) {
    const k = state.knobs[i];
    if (k.host !== undefined && k.host !== host) continue;
    if (k.method !== undefined && k.method !== method) continue;
    if (k.path !== undefined && k.path !== pathname) continue;
    if (k.path_prefix !== undefined && !pathname.startsWith(k.path_prefix)) continue;
    k.hits += 1;
    if (k.times !== undefined && --k.times <= 0) state.knobs.splice(i, 1);
    return k;
  }
  return null;
}

function knobHeaders(k) {
  if (!k.headers) return [];
  return Array.isArray(k.headers) ? k.headers : Object.entries(k.headers);
}

function knobAnswers(k) {
  return ['status', 'body', 'body_base64', 'json', 'body_size', 'redirect', 'cut_short', 'png']
    .some((key) => k[key] !== undefined);
}

function knobBody(k) {
  let body;
  let type;
  if (k.json !== undefined) {
    body = Buffer.from(JSON.stringify(k.json));
    type = 'application/json';
  } else if (k.png !== undefined) {
    body = sizedPng(k.png.width, k.png.height);
    type = 'image/png';
  } else if (k.body_base64 !== undefined) {
    body = Buffer.from(k.body_base64, 'base64');
    type = 'application/octet-stream';
  } else if (k.body !== undefined) {
    body = Buffer.from(k.body, 'utf8');
    type = 'text/plain; charset=utf-8';
  } else {
    body = Buffer.alloc(0);
    type = k.body_size !== undefined ? 'text/plain; charset=utf-8' : null;
  }
  if (k.body_size !== undefined) {
    // The given body repeated (or 'x' when none) and cut to exactly body_size bytes.
    const seed = body.length > 0 ? body : Buffer.from('x');
    const out = Buffer.alloc(k.body_size);
    for (let o = 0; o < out.length; o += seed.length) seed.copy(out, o);
    body = out;
  }
  return { body, type: k.content_type ?? type };
}

// Answers {handled}: true when the knob took the whole answer over.
async function applyKnob(k, req, res) {
  if (k.delay_ms) await sleep(k.delay_ms);
  if (k.reset) {
    req.socket.destroy();
    return true;
  }
  for (const [name, value] of knobHeaders(k)) res.appendHeader(name, value);
  if (!knobAnswers(k) && !k.endless) return false;
  const status = k.status ?? (k.redirect !== undefined ? 302 : 200);
  const { body, type } = knobBody(k);
  if (k.endless) {
    // The given body first, then bytes without end until the client hangs up.
    streamEndlessly(req, res, status, body, k.content_type ?? type, k.bytes_per_second);
    return true;
  }
  if (k.redirect !== undefined) res.setHeader('location', k.redirect);
  if (type && !res.hasHeader('content-type')) res.setHeader('content-type', type);
  const noBody = status === 204 || status === 304 || req.method === 'HEAD';
  if (k.cut_short) {
    // Announce the whole body, send half of it, then drop the connection.
    res.writeHead(status, { 'content-length': body.length });
    res.write(body.subarray(0, Math.floor(body.length / 2)));
    setTimeout(() => req.socket.destroy(), 50);
    return true;
  }
  if (k.bytes_per_second && !noBody) {
    streamSlowly(req, res, status, body, k.bytes_per_second);
    return true;
  }
  if (!noBody) res.setHeader('content-length', body.length);
  if (k.body_delay_ms) {
    res.writeHead(status);
    res.flushHeaders();
    await sleep(k.body_delay_ms);
  }
  res.statusCode = status;
  res.end(noBody ? undefined : body);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The site

function browserAuthorize(ctx) {
  const read = oauth.readAuthorizeRequest(ctx.url.searchParams);
  ctx.entry.authorize = read.ok ? { ok: true } : { ok: false, error: read.error,
    description: read.description };
  if (!read.ok && !read.redirectable) {
    return sendHtml(ctx.res, 400, errorPage(400, `${read.error}: ${read.description}`));
  }
  if (!read.ok) {
    const target = new URL(read.params.redirect_uri);
    target.searchParams.append('error', read.error);
    target.searchParams.append('error_description', read.description);
    if (read.params.state) target.searchParams.append('state', read.params.state);
    return send(ctx.res, 302, '', { location: target.toString() });
  }
  if (state.browserDecision === 'ignore') {
    return sendHtml(ctx.res, 200, signInWaitingPage(read.params, fixture.sign_in_methods, oauth.user));
  }
  const answer = oauth.redirectFor(read.params, state.browserDecision);
  return send(ctx.res, 302, '', { location: answer.redirect });
}

// The sign-in page's form: approves the authorize request it carries.
function signInForm(ctx) {
  const read = oauth.readAuthorizeRequest(new URLSearchParams(ctx.body.toString('utf8')));
  ctx.entry.authorize = read.ok ? { ok: true } : { ok: false, error: read.error,
    description: read.description };
  if (!read.ok) return sendHtml(ctx.res, 400, errorPage(400, `${read.error}: ${read.description}`));
  return send(ctx.res, 302, '', { location: oauth.redirectFor(read.params, 'approve').redirect });
}

async function tokenEndpoint(ctx) {
  const proof = await oauth.verifyProof(headerValues(ctx.req, 'dpop'),
    { method: 'POST', url: ctx.fullUrl });
  ctx.entry.dpop = { ok: proof.ok, error: proof.error ?? null, jkt: proof.jkt ?? null,
    claims: proof.claims ?? null };
  const type = (ctx.req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
  if (type !== 'application/x-www-form-urlencoded') {
    return sendJson(ctx.res, 400, { error: 'invalid_request',
      error_description: 'the body must be form-encoded' }, { 'cache-control': 'no-store' });
  }
  const form = new URLSearchParams(ctx.body.toString('utf8'));
  const answer = await oauth.token(form, proof);
  ctx.entry.token = { grant_type: form.get('grant_type'), status: answer.status,
    error: answer.body.error ?? null };
  sendJson(ctx.res, answer.status, answer.body, { 'cache-control': 'no-store', pragma: 'no-cache' });
}

async function shellAuthorize(ctx) {
  const auth = await authenticate(ctx);
  if (!auth) return;
  if (auth.claims.client_id !== fixture.launcher_client.client_id) {
    return sendJson(ctx.res, 403, { error: 'forbidden',
      error_description: 'only the launcher may broker app sign-ins' });
  }
  const parsed = parseJsonBody(ctx.body);
  if (!parsed.ok || typeof parsed.value !== 'object' || parsed.value === null ||
      Array.isArray(parsed.value)) {
    return sendJson(ctx.res, 400, { error: 'invalid_request', error_description: 'JSON object' });
  }
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(parsed.value)) {
    if (typeof value !== 'string') {
      return sendJson(ctx.res, 400, { error: 'invalid_request',
        error_description: `${key} is not a string` });
    }
    params.append(key, value);
  }
  const read = oauth.readAuthorizeRequest(params);
  if (!read.ok) {
    ctx.entry.authorize = { ok: false, error: read.error, description: read.description };
    return sendJson(ctx.res, 400, { error: read.error, error_description: read.description });
  }
  if (read.params.client_id === fixture.launcher_client.client_id) {
    return sendJson(ctx.res, 400, { error: 'invalid_client',
      error_description: 'the launcher cannot broker its own sign-in' });
  }
  const code = oauth.issueCode(read.params, userOf(auth.claims));
  ctx.entry.authorize = { ok: true, client_id: read.params.client_id, code };
  sendJson(ctx.res, 200, { code, state: read.params.state });
}

async function toolSession(ctx) {
  const auth = await authenticate(ctx);
  if (!auth) return;
  if (auth.claims.client_id !== fixture.launcher_client.client_id) {
    return sendJson(ctx.res, 403, { error: 'forbidden' });
  }
  const parsed = parseJsonBody(ctx.body);
  const body = parsed.ok && parsed.value && typeof parsed.value === 'object' ? parsed.value : null;
  if (!body) return sendJson(ctx.res, 400, { error: 'invalid_request' });
  const user = userOf(auth.claims);
  const endSession = (sessionId) => {
    for (const s of state.sessions.values()) {
      if (s.sessionId === sessionId && s.user.id === user.id) s.ended = true;
    }
  };
  if (ctx.req.method === 'DELETE') {
    if (typeof body.sessionId === 'string') endSession(body.sessionId);
    return send(ctx.res, 204, '');
  }
  if (typeof body.replaces === 'string') endSession(body.replaces);
  const value = randomToken(32);
  const sessionId = `ses_${randomToken(12).replace(/[^A-Za-z0-9]/g, '')}`;
  const expiresAt = Date.now() + fixture.tool_session_ttl_ms;
  state.sessions.set(value, { sessionId, user, expiresAt, ended: false,
    replaces: body.replaces ?? null });
  sendJson(ctx.res, 200, { name: SESSION_COOKIE, value, sessionId, expiresAt });
}

async function deleteAccount(ctx) {
  const auth = await authenticate(ctx);
  if (!auth) return;
  if (ctx.req.method === 'POST') {
    const parsed = parseJsonBody(ctx.body);
    if (!parsed.ok || parsed.value?.confirm !== 'delete') {
      return sendJson(ctx.res, 400, { error: 'invalid_request',
        error_description: 'confirm must be "delete"' });
    }
  }
  state.deletedAccounts.push(auth.claims.sub);
  people.forget(auth.claims.sub);
  oauth.revokeUser(auth.claims.sub);
  sendJson(ctx.res, 200, { deleted: true });
}

function sessionUserOf(req) {
  for (const header of headerValues(req, 'cookie')) {
    for (const pair of header.split(';')) {
      const eq = pair.indexOf('=');
      if (eq < 0 || pair.slice(0, eq).trim() !== SESSION_COOKIE) continue;
      const s = state.sessions.get(pair.slice(eq + 1).trim());
      if (s && !s.ended && s.expiresAt > Date.now()) return s.user;
    }
  }
  return null;
}

async function site(ctx) {
  const { req, res, url } = ctx;
  const p = url.pathname;
  const m = req.method;
  if (m === 'OPTIONS') return send(res, 204, '');
  if (p === '/api/auth/oauth2/authorize' && m === 'GET') return browserAuthorize(ctx);
  if (p === '/api/auth/sign-in' && m === 'POST') return signInForm(ctx);
  if ((p === '/api/auth/oauth2/token' || p === '/oauth2/token') && m === 'POST') {
    return tokenEndpoint(ctx);
  }
  if (p === '/api/auth/oauth2/userinfo' && m === 'GET') {
    const auth = await authenticate(ctx);
    if (!auth) return;
    const u = userOf(auth.claims);
    return sendJson(res, 200, { sub: u.id, email: u.email, name: u.name });
  }
  if ((p === '/api/auth/sign-in-methods' || p === '/sign-in-methods') && m === 'GET') {
    const languages = acceptedLanguages(req);
    const methods = fixture.sign_in_methods.map(({ id, label, labels }) => ({
      id,
      label: inLanguage(labels, languages) ?? label,
    }));
    return sendJson(res, 200, { methods }, { vary: 'accept-language' });
  }
  if (p === '/api/shell/authorize' && m === 'POST') return shellAuthorize(ctx);
  if (p === '/api/shell/tool-session' && (m === 'POST' || m === 'DELETE')) return toolSession(ctx);
  if (p === '/api/shell/delete-account' && (m === 'POST' || m === 'DELETE')) {
    return deleteAccount(ctx);
  }
  if (p === '/.well-known/oauth-authorization-server' && m === 'GET') {
    const base = `https://${SITE}/api/auth/oauth2`;
    return sendJson(res, 200, {
      issuer: `https://${SITE}`,
      authorization_endpoint: `${base}/authorize`,
      token_endpoint: `${base}/token`,
      userinfo_endpoint: `${base}/userinfo`,
      jwks_uri: `https://${SITE}/.well-known/jwks.json`,
      response_types_supported: ['code'],
      grant_types_supported: ['authorization_code', 'refresh_token'],
      code_challenge_methods_supported: ['S256'],
      dpop_signing_alg_values_supported: ['ES256', 'ES384', 'ES512', 'RS256', 'PS256', 'EdDSA'],
      token_endpoint_auth_methods_supported: ['none'],
    });
  }
  if (p === '/.well-known/jwks.json' && m === 'GET') {
    return sendJson(res, 200, { keys: [oauth.publicJwk] });
  }
  if (m !== 'GET' && m !== 'HEAD') return sendJson(res, 404, { error: 'not_found' });
  if (p === '/frame-probe') return sendHtml(res, 200, frameProbePage('A page of the site', url));
  const first = p.split('/')[1] || '';
  const tool = tools().find((t) => t.slug === first);
  if (tool) return sendHtml(res, 200, toolPage(tool, url, sessionUserOf(req)));
  if (p === '/' || ['/terms', '/privacy', '/privacy/health-data'].includes(p) ||
      p === '/account' || p.startsWith('/account/')) {
    return sendHtml(res, 200, sitePage(p));
  }
  return sendHtml(res, 404, errorPage(404, 'no such page'));
}

// ---------------------------------------------------------------------------------------------
// The API

async function api(ctx) {
  const { req, res, url } = ctx;
  const p = url.pathname;
  if (req.method === 'OPTIONS') return send(res, 204, '');
  if (p === '/v1/catalog' && (req.method === 'GET' || req.method === 'HEAD')) {
    const { body, etag } = catalogAnswer();
    const headers = { etag, 'cache-control': fixture.catalog_cache_control };
    const ifNoneMatch = req.headers['if-none-match'];
    if (ifNoneMatch !== undefined) {
      const tags = ifNoneMatch.split(',').map((t) => t.trim().replace(/^W\//, ''));
      if (tags.includes(etag) || tags.includes('*')) return send(res, 304, '', headers);
    }
    return send(res, 200, body, { 'content-type': 'application/json', ...headers });
  }
  const route = `${req.method} ${p}`;
  const me = {
    'GET /v1/me': (u) => ({ id: u.id, email: u.email, name: u.name, createdAt: CREATED_AT }),
    'GET /v1/me/apps': (u) => ({ apps: people.appsAnswer(u.id) }),
    'GET /v1/me/shell-schedules': (u) => ({ apps: people.of(u.id).schedules }),
    'GET /v1/me/pins': (u) => ({ pins: people.of(u.id).pins }),
    'PUT /v1/me/pins': putPins,
    'GET /v1/me/recommendations': (u) => ({ apps: people.recommendations(u.id) }),
    'DELETE /v1/me/push': (u) => {
      state.pushForgotten.push({ user: u.id, time_ms: Date.now() });
      return null;
    },
  };
  if (me[route]) {
    const auth = await authenticate(ctx);
    if (!auth) return;
    const answer = me[route](userOf(auth.claims), ctx);
    if (answer === null) return send(res, 204, '');
    if (answer.error) return sendJson(res, 400, answer);
    return sendJson(res, 200, answer);
  }
  return sendJson(res, 404, { error: 'not_found' });
}

const CREATED_AT = Date.UTC(2026, 0, 1);

function putPins(user, ctx) {
  const parsed = parseJsonBody(ctx.body);
  const problem = parsed.ok ? people.setPins(user.id, parsed.value?.pins) : 'the body is not JSON';
  if (problem) return { error: 'invalid_request', error_description: problem };
  return { pins: people.of(user.id).pins };
}

// ---------------------------------------------------------------------------------------------
// App origins

const APP_COOKIE = 'corvella_app_session';

function cookieValue(req, name) {
  for (const header of headerValues(req, 'cookie')) {
    for (const pair of header.split(';')) {
      const eq = pair.indexOf('=');
      if (eq >= 0 && pair.slice(0, eq).trim() === name) return pair.slice(eq + 1).trim();
    }
  }
  return null;
}

function appVisitor(req, app) {
  const s = state.appSessions.get(cookieValue(req, APP_COOKIE) ?? '');
  return s && s.slug === app.slug ? s.user : null;
}

// The app's own server learns who signed in from the code on its callback (it looks the code up
// without redeeming it, so a test can still redeem it) and keeps them in a cookie of its origin.
function appSignedInCookie(app, url) {
  const code = oauth.codes.get(url.searchParams.get('code') ?? '');
  if (!code || code.client_id !== app.slug) return {};
  const value = randomToken(24);
  state.appSessions.set(value, { slug: app.slug, user: { ...code.user } });
  return { 'set-cookie': `${APP_COOKIE}=${value}; Path=/; Secure; HttpOnly; SameSite=Lax` };
}

// POST /api/reminders on an app's origin: {template} turns on a reminder the app offers,
// {inMinutes} sets a one-off reminder that many minutes from now; both in the page's zone "tz".
function appReminders(ctx, app) {
  const visitor = appVisitor(ctx.req, app);
  if (!visitor) return sendJson(ctx.res, 401, { error: 'sign in first' });
  const parsed = parseJsonBody(ctx.body);
  const arg = parsed.ok && parsed.value && typeof parsed.value === 'object' ? parsed.value : {};
  const tz = isTimeZone(arg.tz) ? arg.tz : 'UTC';
  let schedule;
  if (typeof arg.template === 'string') {
    const template = (app.reminders ?? []).find((r) => r.id === arg.template);
    if (!template) return sendJson(ctx.res, 404, { error: 'no such reminder' });
    schedule = scheduleFromTemplate(template, tz);
  } else if (Number.isInteger(arg.inMinutes) && arg.inMinutes > 0 && arg.inMinutes <= 1440) {
    schedule = soonSchedule(arg.inMinutes, tz, `${app.name} reminder`);
  } else {
    return sendJson(ctx.res, 400, { error: 'template or inMinutes' });
  }
  people.putSchedule(visitor.id, app.slug, schedule);
  return sendJson(ctx.res, 200, { schedule });
}

function appOrigin(ctx, app) {
  const { req, res, url } = ctx;
  const p = url.pathname;
  if (p === '/api/reminders' && req.method === 'POST') return appReminders(ctx, app);
  if (req.method !== 'GET' && req.method !== 'HEAD') return send(res, 405, '');
  if (p === '/icon-192.png' || p === '/icons/icon-192.png') {
    return send(res, 200, iconPng(192, app.themeColor), { 'content-type': 'image/png' });
  }
  if (p === '/icons/icon-512.png') {
    return send(res, 200, iconPng(512, app.themeColor), { 'content-type': 'image/png' });
  }
  if (p === '/manifest.webmanifest') {
    return send(res, 200, JSON.stringify({
      name: app.name,
      short_name: app.name,
      start_url: '/',
      display: 'standalone',
      theme_color: app.themeColor,
      background_color: app.themeColor,
      icons: [
        { src: '/icons/icon-192.png', sizes: '192x192', type: 'image/png' },
        { src: '/icons/icon-512.png', sizes: '512x512', type: 'image/png' },
      ],
    }), { 'content-type': 'application/manifest+json' });
  }
  if (p === '/favicon.ico') return send(res, 404, '');
  if (p === '/auth/callback') {
    return sendHtml(res, 200, appCallbackPage(app, url), appSignedInCookie(app, url));
  }
  if (p === '/frame-probe') return sendHtml(res, 200, frameProbePage(`A page of ${app.name}`, url));
  if (p === '/frames') {
    const other = servedApps().find((a) => a.slug !== app.slug && !a.slug.startsWith('u-'));
    return sendHtml(res, 200, framesPage(fixture, app, other, roleHosts('foreign')[0]));
  }
  if (p === '/flood') return sendHtml(res, 200, floodPage(app, url));
  if (p === '/click-out') return sendHtml(res, 200, clickOutPage(app, url));
  return sendHtml(res, 200, appPage(fixture, app, url, appVisitor(req, app)));
}

// ---------------------------------------------------------------------------------------------
// A site that is none of the maker's (pages that app pages embed)

function foreignSite(ctx) {
  const { req, res, url, host } = ctx;
  if (req.method !== 'GET' && req.method !== 'HEAD') return send(res, 405, '');
  if (url.pathname === '/frame-probe') {
    return sendHtml(res, 200, frameProbePage(`A page of ${host}`, url));
  }
  return sendHtml(res, 200, foreignPage(host, url.pathname));
}

// ---------------------------------------------------------------------------------------------
// Analytics

function analytics(ctx) {
  const { req, res, url } = ctx;
  const p = url.pathname;
  // The launcher's page has no https origin of its own: any origin may send.
  res.setHeader('access-control-allow-origin', req.headers.origin ?? '*');
  res.setHeader('vary', 'Origin');
  res.setHeader('access-control-allow-headers', 'content-type, content-encoding');
  res.setHeader('access-control-allow-methods', 'GET, POST, OPTIONS');
  if (req.method === 'OPTIONS') return send(res, 204, '');
  if (CAPTURE_PATHS.has(p) && req.method === 'POST') {
    const read = decodeCapture(ctx.body, url.searchParams, req.headers);
    if (!read.ok) return sendJson(res, read.status, { error: read.error });
    intake.record(read.events, { path: p, requestSeq: ctx.entry.seq });
    return sendJson(res, 200, { status: 1 });
  }
  if (FLAG_PATHS.has(p)) return sendJson(res, 200, FLAGS_ANSWER);
  if (/^\/array\/[^/]+\/config\.js$/.test(p)) {
    return send(res, 200, '', { 'content-type': 'text/javascript' });
  }
  if (/^\/array\/[^/]+\/config$/.test(p)) return sendJson(res, 200, {});
  return sendJson(res, req.method === 'POST' ? 200 : 404, req.method === 'POST' ? { status: 1 } : {});
}

// ---------------------------------------------------------------------------------------------
// The admin host

// Admin calls about one person name them with "user" (default: who the next codes sign in).
function adminPerson(arg, url) {
  return typeof arg.user === 'string' ? arg.user : (url.searchParams.get('user') ?? oauth.user.id);
}

function adminPeople(m, p, arg, url) {
  const user = adminPerson(arg, url);
  if (p === '/account' && m === 'GET') {
    const person = people.of(user);
    return [200, { user, pins: person.pins, apps: person.apps, schedules: person.schedules,
      push_forgotten: state.pushForgotten.filter((f) => f.user === user).length }];
  }
  if (p === '/pins' && m === 'PUT') {
    const problem = people.setPins(user, arg.pins);
    return problem ? [400, { error: problem }] : [200, { pins: people.of(user).pins }];
  }
  if (p === '/user-apps' && m === 'PUT') {
    if (!Array.isArray(arg.apps) || !arg.apps.every((a) => isSlug(a?.slug))) {
      return [400, { error: 'apps must be a list of apps with slugs' }];
    }
    people.setApps(user, arg.apps);
    return [200, { apps: people.appsAnswer(user) }];
  }
  if (p === '/schedules' && m === 'PUT') {
    if (!Array.isArray(arg.apps)) return [400, { error: 'apps must be a list' }];
    people.setSchedules(user, arg.apps);
    return [200, { apps: people.of(user).schedules }];
  }
  if (p === '/seed-demo' && m === 'POST') {
    const tz = arg.tz ?? 'UTC';
    if (!isTimeZone(tz)) return [400, { error: 'tz is not a time zone' }];
    const soon = Number.isInteger(arg.soonMinutes) ? arg.soonMinutes : 0;
    people.seedDemo(user, tz, soon);
    const person = people.of(user);
    return [200, { user, pins: person.pins, apps: person.apps, schedules: person.schedules }];
  }
  return null;
}

function entryMatches(e, q) {
  if (q.has('since') && !(e.seq > Number(q.get('since')))) return false;
  if (q.has('host') && e.host !== q.get('host')) return false;
  if (q.has('path') && e.pathname !== q.get('path')) return false;
  if (q.has('method') && e.method !== q.get('method')) return false;
  return true;
}

async function admin(req, res, url, body) {
  const p = url.pathname;
  const m = req.method;
  const parsed = body.length ? parseJsonBody(body) : { ok: true, value: {} };
  if (!parsed.ok) return sendJson(res, 400, { error: 'the body is not JSON' });
  const arg = parsed.value ?? {};
  if (p === '/health') return sendJson(res, 200, { ok: true });
  if (downloadsAdmin(m, p, arg, sendJson, res)) return undefined;
  if (p === '/fixture' && m === 'GET') return sendJson(res, 200, fixture);
  if (p === '/reset' && m === 'POST') {
    resetState();
    resetDownloads();
    return sendJson(res, 200, { ok: true });
  }
  if (p === '/requests' && m === 'GET') {
    const requests = state.log.filter((e) => entryMatches(e, url.searchParams));
    return sendJson(res, 200, { requests, last_seq: state.seq });
  }
  if (p === '/requests' && m === 'DELETE') {
    state.log = [];
    return sendJson(res, 200, { ok: true, last_seq: state.seq });
  }
  if (p === '/knobs' && m === 'GET') return sendJson(res, 200, { knobs: state.knobs });
  if (p === '/knobs' && m === 'POST') {
    const problem = validateKnob(arg);
    if (problem) return sendJson(res, 400, { error: problem });
    const knob = { ...arg, id: ++state.knobSeq, hits: 0 };
    state.knobs.push(knob);
    return sendJson(res, 200, { id: knob.id });
  }
  if (p === '/knobs' && m === 'DELETE') {
    state.knobs = [];
    return sendJson(res, 200, { ok: true });
  }
  const knobId = /^\/knobs\/(\d+)$/.exec(p);
  if (knobId && m === 'DELETE') {
    const before = state.knobs.length;
    state.knobs = state.knobs.filter((k) => k.id !== Number(knobId[1]));
    return sendJson(res, 200, { removed: before - state.knobs.length });
  }
  if (p === '/browser' && m === 'GET') {
    return sendJson(res, 200, { decision: state.browserDecision });
  }
  if (p === '/browser' && m === 'PUT') {
    if (!['approve', 'deny', 'ignore'].includes(arg.decision)) {
      return sendJson(res, 400, { error: 'decision must be approve, deny or ignore' });
    }
    state.browserDecision = arg.decision;
    return sendJson(res, 200, { decision: state.browserDecision });
  }
  if (p === '/authorize' && m === 'POST') {
    let target;
    try {
      target = new URL(arg.url);
    } catch {
      return sendJson(res, 400, { error: 'url is not a URL' });
    }
    const decision = arg.decision ?? state.browserDecision;
    if (!['approve', 'deny', 'ignore'].includes(decision)) {
      return sendJson(res, 400, { error: 'decision must be approve, deny or ignore' });
    }
    if (target.protocol !== 'https:' || fixture.hosts[target.hostname] !== 'site' ||
        target.port !== '' || target.pathname !== '/api/auth/oauth2/authorize') {
      return sendJson(res, 200, { ok: false, decision, error: 'not_authorize_endpoint',
        redirect: null });
    }
    const read = oauth.readAuthorizeRequest(target.searchParams);
    if (!read.ok) {
      let redirect = null;
      if (read.redirectable) {
        const r = new URL(read.params.redirect_uri);
        r.searchParams.append('error', read.error);
        r.searchParams.append('error_description', read.description);
        if (read.params.state) r.searchParams.append('state', read.params.state);
        redirect = r.toString();
      }
      return sendJson(res, 200, { ok: false, decision, error: read.error,
        error_description: read.description, redirect });
    }
    if (decision === 'ignore') return sendJson(res, 200, { ok: true, decision, redirect: null });
    const answer = oauth.redirectFor(read.params, decision);
    return sendJson(res, 200, { ok: true, decision, client_id: read.params.client_id, ...answer });
  }
  if (p === '/analytics' && m === 'GET') {
    return sendJson(res, 200, { events: intake.query(url.searchParams), last_seq: intake.seq });
  }
  if (p === '/analytics' && m === 'DELETE') {
    intake.events = [];
    return sendJson(res, 200, { ok: true, last_seq: intake.seq });
  }
  const personAnswer = adminPeople(m, p, arg, url);
  if (personAnswer) return sendJson(res, ...personAnswer);
  if (p === '/user' && m === 'GET') return sendJson(res, 200, oauth.user);
  if (p === '/user' && m === 'PUT') {
    if (typeof arg.id !== 'string' || typeof arg.email !== 'string' ||
        typeof arg.name !== 'string') {
      return sendJson(res, 400, { error: 'id, email and name must be strings' });
    }
    oauth.user = { id: arg.id, email: arg.email, name: arg.name };
    return sendJson(res, 200, oauth.user);
  }
  if (p === '/catalog' && m === 'GET') {
    return sendJson(res, 200, { document: state.catalog, etag: catalogAnswer().etag });
  }
  if (p === '/catalog' && m === 'PUT') {
    if (typeof arg !== 'object' || Array.isArray(arg)) {
      return sendJson(res, 400, { error: 'the catalogue is a JSON object' });
    }
    state.catalog = arg;
    return sendJson(res, 200, { etag: catalogAnswer().etag });
  }
  if (p === '/catalog' && m === 'DELETE') {
    state.catalog = defaultCatalog();
    return sendJson(res, 200, { etag: catalogAnswer().etag });
  }
  if (p === '/expire-tokens' && m === 'POST') {
    return sendJson(res, 200, { expired: oauth.expireAccessTokens() });
  }
  if (p === '/mint-token' && m === 'POST') {
    if (typeof arg.jkt !== 'string' || !/^[A-Za-z0-9_-]{43}$/.test(arg.jkt)) {
      return sendJson(res, 400, { error: 'jkt must be a SHA-256 JWK thumbprint' });
    }
    return sendJson(res, 200, await oauth.issueTokens({
      clientId: arg.client_id ?? fixture.launcher_client.client_id,
      scope: arg.scope ?? 'openid profile', user: arg.user ?? oauth.user, jkt: arg.jkt }));
  }
  if (p === '/state' && m === 'GET') {
    return sendJson(res, 200, {
      ...oauth.snapshot(),
      browser_decision: state.browserDecision,
      catalog_etag: catalogAnswer().etag,
      sessions: [...state.sessions.entries()].map(([value, s]) => ({ value, ...s })),
      deleted_accounts: state.deletedAccounts,
    });
  }
  return sendJson(res, 404, { error: 'no such admin endpoint' });
}

// ---------------------------------------------------------------------------------------------
// Dispatch

function hostOf(req) {
  const raw = (req.headers.host || '').toLowerCase();
  return raw.replace(/:443$/, '');
}

function roleOf(host) {
  if (fixture.hosts[host]) return { role: fixture.hosts[host] };
  if (host.endsWith(`.${APPS}`)) {
    const slug = host.slice(0, -APPS.length - 1);
    const app = servedApps().find((a) => a.slug === slug);
    return { role: 'app', app: app ?? null };
  }
  return { role: null };
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > BODY_LIMIT) {
        reject(new Error('request body too large'));
        req.destroy();
      } else {
        chunks.push(c);
      }
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function logRequest(req, host, url, body) {
  const headers = [];
  for (let i = 0; i < req.rawHeaders.length; i += 2) {
    headers.push([req.rawHeaders[i], req.rawHeaders[i + 1]]);
  }
  const decoded = decodeUtf8(body);
  const entry = {
    seq: ++state.seq,
    time_ms: Date.now(),
    method: req.method,
    host,
    path: url.pathname + url.search,
    pathname: url.pathname,
    query: Object.fromEntries(url.searchParams),
    url: `https://${host}${url.pathname}${url.search}`,
    headers,
    header: Object.fromEntries(Object.entries(req.headers)
      .map(([k, v]) => [k, Array.isArray(v) ? v.join(', ') : v])),
    body: decoded.text,
    body_base64: decoded.exact ? null : body.toString('base64'),
    status: null,
    knob: null,
  };
  state.log.push(entry);
  if (state.log.length > LOG_LIMIT) state.log.splice(0, state.log.length - LOG_LIMIT);
  return entry;
}

async function handle(req, res) {
  const host = hostOf(req);
  const { role, app } = roleOf(host);
  const body = await readBody(req);
  const url = new URL(req.url, `https://${host || SITE}`);
  if (role === 'admin') return admin(req, res, url, body);
  const entry = logRequest(req, host, url, body);
  res.on('finish', () => { entry.status = res.statusCode; });
  res.on('close', () => { if (entry.status === null) entry.status = res.writableFinished ? res.statusCode : 'dropped'; });
  const knob = findKnob(req.method, host, url.pathname);
  if (knob) {
    entry.knob = knob.id;
    if (await applyKnob(knob, req, res)) return;
  }
  const ctx = { req, res, url, host, body, entry,
    fullUrl: `https://${host}${url.pathname}${url.search}` };
  if (role === 'site' || role === 'api') applyCors(req, res);
  if (role === 'site') return site(ctx);
  if (role === 'api') return api(ctx);
  if (role === 'analytics') return analytics(ctx);
  if (role === 'download') {
    if (serveDownload(res, url.pathname)) return undefined;
    if (url.pathname === '/updates/latest.json') return send(res, 204, '');
    return sendJson(res, 404, { error: 'not_found' });
  }
  if (role === 'app' && app) return appOrigin(ctx, app);
  if (role === 'foreign') return foreignSite(ctx);
  return sendHtml(res, 421, errorPage(421, `the mock serves no host ${host}`));
}

const server = https.createServer({
  cert: fs.readFileSync(opts.cert),
  key: fs.readFileSync(opts.key),
}, (req, res) => {
  handle(req, res).catch((e) => {
    process.stderr.write(`mock: ${req.method} ${req.headers.host}${req.url}: ${e.stack || e}\n`);
    if (!res.headersSent) sendJson(res, 500, { error: 'mock failure', detail: String(e) });
    else res.destroy();
  });
});
server.keepAliveTimeout = 30000;

const [listenHost, listenPort] = opts.listen.split(/:(?=\d+$)/);
server.listen(Number(listenPort), listenHost, () => {
  process.stderr.write(`mock: listening on ${opts.listen}\n`);
});
// The test bed stops the mock when its command ends; should the test bed itself be killed, the
// mock goes too rather than outliving it in the namespace.
const parentPid = process.ppid;
setInterval(() => {
  if (process.ppid !== parentPid) process.exit(0);
}, 500).unref();
for (const signal of ['SIGTERM', 'SIGINT']) {
  process.on(signal, () => {
    server.close();
    server.closeAllConnections();
    process.exit(0);
  });
}
