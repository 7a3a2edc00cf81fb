// Values the build writes into the bundle (vite.config.ts, "define").

// The maker's site domain: its origin serves sign-in and the account service.
declare const __CORVELLA_SITE_DOMAIN__: string;

// The maker's API host: catalogue, pins, recommendations and the account's own apps.
declare const __CORVELLA_API_HOST__: string;

// The product-analytics service's host (its project key comes with the build record).
declare const __CORVELLA_ANALYTICS_HOST__: string;

// Modules matched by a pattern, as their addresses (assets the build emits).
interface ImportMeta {
  glob(pattern: string, options: { eager: true; query: '?url'; import: 'default' }): Record<string, string>;
}

// A file's text, for tests that compare the launcher with the shell's sources.
declare module '*?raw' {
  const text: string;
  export default text;
}
