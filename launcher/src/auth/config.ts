// Where and as whom the launcher signs in.

export const SITE_ORIGIN = `https://${__CORVELLA_SITE_DOMAIN__}`;

// The account service's base; the OAuth endpoints and the sign-in methods live under it.
export const AUTH_BASE = `${SITE_ORIGIN}/api/auth`;

export const AUTHORIZE_ENDPOINT = `${AUTH_BASE}/oauth2/authorize`;
export const TOKEN_ENDPOINT = `${AUTH_BASE}/oauth2/token`;
export const USERINFO_ENDPOINT = `${AUTH_BASE}/oauth2/userinfo`;
export const SIGN_IN_METHODS_URL = `${AUTH_BASE}/sign-in-methods`;

export const CLIENT_ID = 'home';
// The browser's last redirect comes back to the shell as a deep link, which parks it for us.
export const REDIRECT_URI = 'corvella://auth/callback';
export const SCOPE = 'openid profile email';
