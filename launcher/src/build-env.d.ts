// Values the build writes into the bundle (vite.config.ts, "define").

// The maker's site domain: its origin serves sign-in and the account service.
declare const __CORVELLA_SITE_DOMAIN__: string;
