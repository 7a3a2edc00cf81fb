// Plain HTML pages of the stand-in site and test apps. Element ids are stable so that tests can
// read them through the web inspector.
import { s256 } from './oauth.mjs';

export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) =>
    ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

function page(title, body, bodyAttrs = '') {
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title>
<link rel="icon" href="data:,">
</head>
<body${bodyAttrs}>
${body}
</body>
</html>
`;
}

// The PKCE verifier a test app uses for its sign-in link, so that tests can redeem the code.
export function appCodeVerifier(slug) {
  return `verifier.${slug}.${'x'.repeat(40)}`;
}

export function appAuthorizeUrl(fixture, slug, { state, prompt } = {}) {
  const u = new URL(`https://${fixture.site_domain}/api/auth/oauth2/authorize`);
  u.searchParams.append('response_type', 'code');
  u.searchParams.append('client_id', slug);
  u.searchParams.append('redirect_uri', `https://${slug}.${fixture.apps_domain}/auth/callback`);
  u.searchParams.append('scope', 'openid profile');
  u.searchParams.append('state', state || `state-${slug}`);
  u.searchParams.append('code_challenge', s256(appCodeVerifier(slug)));
  u.searchParams.append('code_challenge_method', 'S256');
  if (prompt) u.searchParams.append('prompt', prompt);
  return u.toString();
}

export function appPage(fixture, app, url, visitor = null) {
  const state = url.searchParams.get('state') || undefined;
  const other = fixture.apps.find((a) => a.slug !== app.slug && a.installable !== 'web');
  const links = [
    ['sign-in', appAuthorizeUrl(fixture, app.slug, { state }), 'Sign in'],
    ['sign-in-silent', appAuthorizeUrl(fixture, app.slug, { state, prompt: 'none' }),
      'Sign in silently'],
    ['second-page', '/second', 'Second page'],
    ['other-app', other ? `https://${other.slug}.${fixture.apps_domain}/` : '/', 'Another app'],
    ['site-page', `https://${fixture.site_domain}/terms`, 'Terms'],
    ['external', 'https://example.org/', 'Elsewhere'],
  ];
  const list = links
    .map(([id, href, text]) => `<li><a id="${id}" href="${escapeHtml(href)}">${text}</a></li>`)
    .join('\n');
  // The page shows the app's name; its slug and the path it was opened at (with the shell's
  // hand-off pair) are there for tests to read, not for the picture of the window.
  return page(app.name, `<h1 id="app-name">${escapeHtml(app.name)}</h1>
<p id="app-slug" hidden>${escapeHtml(app.slug)}</p>
<p id="path" hidden>${escapeHtml(url.pathname + url.search)}</p>
<ul>
${list}
</ul>
${shellSection(app, visitor)}`, ` data-app="${escapeHtml(app.slug)}" style="background:${escapeHtml(app.themeColor)}"`);
}

// What a sample app does with the shell: reads the handshake, asks for notifications through the
// bridge, and keeps reminders for its signed-in person with its own server (same origin).
function shellSection(app, visitor) {
  const offers = (app.reminders ?? []).map((r) => `<li><button type="button" data-reminder="${
    escapeHtml(r.id)}">Turn on: ${escapeHtml(r.title)}</button></li>`).join('\n');
  return `<section id="shell">
<p id="shell-state">Not in the Corvella shell</p>
<button type="button" id="ask-notify">Allow notifications</button>
<p id="bridge-answer"></p>
<p id="signed-in-as">${visitor ? `Signed in as ${escapeHtml(visitor.email)}` : 'Not signed in'}</p>
<ul id="reminder-offers">
${offers}
</ul>
<button type="button" id="remind-soon">Remind me in a minute</button>
<p id="reminder-answer"></p>
</section>
<script>
(() => {
  const byId = (id) => document.getElementById(id);
  const shell = window.__CORVELLA_SHELL__;
  if (shell) byId('shell-state').textContent = 'In the Corvella shell ' + shell.version + ' on ' + shell.platform;
  const bridge = window.__CORVELLA_BRIDGE__;
  let asks = 0;
  if (bridge) bridge.listen((text) => { byId('bridge-answer').textContent = text; });
  byId('ask-notify').addEventListener('click', () => {
    if (!bridge) return;
    bridge.post(JSON.stringify({ v: 1, id: 'ask-' + ++asks, cap: 'notify.ask', method: 'ask', activation: true }));
  });
  const tz = Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  async function keep(body) {
    const answer = await fetch('/api/reminders', { method: 'POST',
      headers: { 'content-type': 'application/json' }, body: JSON.stringify({ ...body, tz }) });
    byId('reminder-answer').textContent = answer.status + ' ' + (await answer.text());
  }
  for (const button of document.querySelectorAll('[data-reminder]')) {
    button.addEventListener('click', () => keep({ template: button.dataset.reminder }));
  }
  byId('remind-soon').addEventListener('click', () => keep({ inMinutes: 1 }));
})();
</script>`;
}

export function appCallbackPage(app, url) {
  const params = Object.fromEntries(url.searchParams);
  return page(`${app.name}: signed in`, `<h1 id="app-name">${escapeHtml(app.name)}</h1>
<p id="code">${escapeHtml(params.code ?? '')}</p>
<p id="state">${escapeHtml(params.state ?? '')}</p>
<p id="error">${escapeHtml(params.error ?? '')}</p>
<pre id="params">${escapeHtml(JSON.stringify(params))}</pre>`, ` data-app="${escapeHtml(app.slug)}"`);
}

export function toolPage(tool, url, sessionUser) {
  const signedIn = sessionUser !== null;
  return page(tool.name, `<h1 id="tool-name">${escapeHtml(tool.name)}</h1>
<p id="session">${signedIn ? `Signed in as ${escapeHtml(sessionUser.email)}` : 'Signed out'}</p>
<p id="path">${escapeHtml(url.pathname + url.search)}</p>`,
  ` data-tool="${escapeHtml(tool.slug)}" data-session="${signedIn ? 'signed-in' : 'signed-out'}"`);
}

export function sitePage(path) {
  return page(`Corvella ${path}`, `<h1 id="site-path">${escapeHtml(path)}</h1>`);
}

// The site's sign-in page: the methods, and a form that approves the authorize request it was
// shown for (the stand-in trusts whoever fills it in).
export function signInWaitingPage(params, methods = [], user = null) {
  const hidden = Object.entries(params).filter(([, v]) => v !== undefined)
    .map(([k, v]) => `<input type="hidden" name="${escapeHtml(k)}" value="${escapeHtml(v)}">`)
    .join('\n');
  const choices = methods.map((m) => `<button type="submit" name="chosen" value="${
    escapeHtml(m.id)}" id="method-${escapeHtml(m.id)}">${escapeHtml(m.label)}</button>`).join('\n');
  return page('Sign in to Corvella', `<h1>Sign in to Corvella</h1>
<p id="client">${escapeHtml(params.client_id ?? '')}</p>
<form id="sign-in-form" method="post" action="/api/auth/sign-in">
${hidden}
<label>E-mail <input type="email" name="email" id="email" value="${escapeHtml(user?.email ?? '')}"></label>
${choices}
</form>`);
}

export function errorPage(status, message) {
  return page(`Error ${status}`, `<h1>Error ${status}</h1>
<p id="error">${escapeHtml(message)}</p>`);
}

// What a page inside a frame can see of the shell, posted to the page around it: its address,
// whether the shell's page globals reached it, and what the bridge endpoint answered its own
// request ("refused" when the fetch failed, as a cross-origin refusal without CORS headers does).
export function frameProbePage(title, url) {
  return page(title, `<h1 id="frame-probe">${escapeHtml(title)}</h1>
<script>${FRAME_PROBE_SCRIPT}</script>`);
}

export const FRAME_PROBE_SCRIPT = `(async () => {
  const seen = { where: location.href, shell: typeof window.__CORVELLA_SHELL__,
    bridge: typeof globalThis.__CORVELLA_BRIDGE__, bridgeAnswer: null };
  try {
    const answer = await fetch('corvella-bridge://localhost/', { method: 'POST', mode: 'cors',
      credentials: 'omit', cache: 'no-store', headers: { 'content-type': 'text/plain;charset=UTF-8' },
      body: JSON.stringify({ v: 1, id: 'probe', cap: 'notify.ask', method: 'state' }) });
    seen.bridgeAnswer = answer.status + ' ' + (await answer.text());
  } catch (error) {
    seen.bridgeAnswer = 'refused';
  }
  parent.postMessage({ probe: seen }, '*');
})();`;

// An app page with frames of many kinds; what the probes inside them report is kept in
// window.__probes, and each frame's load in window.__loaded (by the frame's id).
export function framesPage(fixture, app, other, foreignHost) {
  const frames = [
    ['other-site', `https://${foreignHost}/frame-probe`],
    ['site-terms', `https://${fixture.site_domain}/terms`],
    ['site-probe', `https://${fixture.site_domain}/frame-probe`],
    ['other-app', `https://${other.slug}.${fixture.apps_domain}/frame-probe`],
    ['sign-in', appAuthorizeUrl(fixture, app.slug)],
    ['data', `data:text/html,<script>${FRAME_PROBE_SCRIPT}<\/script>`],
    ['blank', 'about:blank'],
    ['plain-http', `http://${fixture.site_domain}/terms`],
    ['mail', 'mailto:someone@example.org'],
    ['phone', 'tel:+4930123456'],
    ['shell-link', `corvella://open/${other.slug}`],
  ];
  const list = frames.map(([id, src]) => `<iframe id="${id}" src="${escapeHtml(src)}" width="240"
 height="120" onload="window.__loaded[this.id] = true"></iframe>`).join('\n');
  return page(`${app.name}: frames`, `<h1 id="app-name">${escapeHtml(app.name)}</h1>
<script>
window.__probes = [];
window.__loaded = {};
addEventListener('message', (event) => { if (event.data && event.data.probe) window.__probes.push(event.data.probe); });
</script>
${list}`, ` data-app="${escapeHtml(app.slug)}"`);
}

// An app page that sends its window to the query's `to` `times` times over (location
// assignments 20 ms apart, the first `delay` ms, default 1500, after the trigger): once the page
// is clicked (`on=click`, the default) or as soon as it loads (`on=load`). A delay over a second
// keeps the engine from counting the assignments as part of the click itself. window.__sent
// counts the assignments made.
export function floodPage(app, url) {
  const to = url.searchParams.get('to') ?? '';
  const times = Math.min(Number(url.searchParams.get('times') ?? '300') || 0, 10000);
  const delay = Math.min(Number(url.searchParams.get('delay') ?? '1500') || 0, 60000);
  const on = url.searchParams.get('on') === 'load' ? 'load' : 'click';
  return page(`${app.name}: flood`, `<h1 id="app-name">${escapeHtml(app.name)}</h1>
<p id="flood-target">${escapeHtml(to)}</p>
<script>
window.__sent = 0;
function flood() {
  for (let i = 0; i < ${times}; i++) {
    setTimeout(() => { location.href = ${JSON.stringify(to)} + '#' + i; window.__sent++; },
               ${delay} + i * 20);
  }
}
if (${JSON.stringify(on)} === 'load') flood();
else addEventListener('click', flood, { once: true });
</script>`, ` data-app="${escapeHtml(app.slug)}" style="min-height:100vh;margin:0"`);
}

// An app page whose one link (#out, to the query's `to`) covers the whole page, so that a click
// anywhere in the window follows it; window.__clicks counts the clicks the page gets.
export function clickOutPage(app, url) {
  const to = url.searchParams.get('to') ?? '/';
  return page(`${app.name}: link`, `<a id="out" href="${escapeHtml(to)}"
 style="position:fixed;inset:0;display:block;background:#eee">${escapeHtml(to)}</a>
<script>window.__clicks = 0; addEventListener('click', () => { window.__clicks++; }, true);</script>`,
  ` data-app="${escapeHtml(app.slug)}"`);
}

// A page of a site that is none of the maker's.
export function foreignPage(host, path) {
  return page(`${host}${path}`, `<h1 id="other-site">${escapeHtml(host + path)}</h1>`);
}
