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

export function appPage(fixture, app, url) {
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
</ul>`, ` data-app="${escapeHtml(app.slug)}" style="background:${escapeHtml(app.themeColor)}"`);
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

export function signInWaitingPage(params) {
  return page('Sign in to Corvella', `<h1>Sign in to Corvella</h1>
<p id="client">${escapeHtml(params.client_id ?? '')}</p>`);
}

export function errorPage(status, message) {
  return page(`Error ${status}`, `<h1>Error ${status}</h1>
<p id="error">${escapeHtml(message)}</p>`);
}
