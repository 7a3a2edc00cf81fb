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
  return page(app.name, `<h1 id="app-name">${escapeHtml(app.name)}</h1>
<p id="app-slug">${escapeHtml(app.slug)}</p>
<p id="path">${escapeHtml(url.pathname + url.search)}</p>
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
