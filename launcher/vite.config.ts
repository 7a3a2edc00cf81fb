import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vitest/config';
import { launcherFiles } from './vite/launcherFiles';

// The hosts must match the ones the shell is built with; the CMake build passes its own settings
// (app/launcher_assets.cmake); the values here serve a build by hand and the tests.
const root = fileURLToPath(new URL('.', import.meta.url));
const siteDomain = process.env.CORVELLA_SITE_DOMAIN || 'corvella.app';
const apiHost = process.env.CORVELLA_API_HOST || 'api.corvella.app';
const analyticsHost = process.env.CORVELLA_ANALYTICS_HOST || 'analytics.corvella.app';
const appsDomain = process.env.CORVELLA_APPS_DOMAIN || 'corvella.page';
// The analytics project the launcher reports to; an empty key builds a launcher without analytics.
const analyticsKey = process.env.CORVELLA_ANALYTICS_KEY ?? 'phc_corvella_launcher';
// The embedded bundle's sequence number: the shell's setting, else the one this folder names.
const sequence = Number(
  process.env.CORVELLA_LAUNCHER_SEQUENCE ||
    JSON.parse(readFileSync(new URL('./launcher-build.json', import.meta.url), 'utf8')).sequence,
);
// Origins of the shell's command channel, when it travels over fetch rather than a message handler.
const commandOrigins = (process.env.CORVELLA_COMMAND_ORIGINS || '').split(/\s+/).filter(Boolean);

const POLICY_PLACEHOLDER = '%CORVELLA_PAGE_POLICY%';

// The page's own policy. frame-ancestors is left out: browsers ignore it in a meta element, and
// the shell sends it with the response anyway.
function pagePolicy(): string {
  const directives: Array<[string, string[]]> = [
    ['base-uri', ["'none'"]],
    ['connect-src', ["'self'", ...commandOrigins, `https://${apiHost}`, `https://${analyticsHost}`]],
    ['default-src', ["'none'"]],
    ['font-src', ["'self'"]],
    ['form-action', ["'none'"]],
    ['frame-src', ["'none'"]],
    ['img-src', ["'self'", 'data:', `https://*.${appsDomain}`]],
    ['manifest-src', ["'self'"]],
    ['object-src', ["'none'"]],
    ['script-src', ["'self'"]],
    ['style-src', ["'self'"]],
    ['style-src-attr', ["'unsafe-inline'"]],
    ['worker-src', ["'self'"]],
  ];
  return directives.map(([name, sources]) => `${name} ${sources.join(' ')}`).join('; ');
}

function pagePolicyPlugin(): Plugin {
  return {
    name: 'corvella-page-policy',
    transformIndexHtml: {
      order: 'pre',
      handler(html) {
        if (!html.includes(POLICY_PLACEHOLDER)) {
          throw new Error(`index.html lost its ${POLICY_PLACEHOLDER} placeholder`);
        }
        return html.replace(POLICY_PLACEHOLDER, pagePolicy());
      },
    },
  };
}

// Fonts and built-in icons keep names that say what they are; everything else is named after its
// source, as Rollup does.
function assetFileName(asset: { names?: string[]; originalFileNames?: string[] }): string {
  const source = asset.originalFileNames?.[0] ?? asset.names?.[0] ?? '';
  if (source.endsWith('inter-latin-wght-normal.woff2')) return 'assets/inter-latin-[hash:16][extname]';
  if (source.endsWith('inter-tight-latin-500-normal.woff2')) return 'assets/inter-tight-500-latin-[hash:16][extname]';
  if (source.includes('src/icons/catalog/')) return 'assets/icon-[hash:16][extname]';
  return 'assets/[name]-[hash:16][extname]';
}

export default defineConfig({
  base: '/',
  // Every file of the build is written by the build itself (vite/launcherFiles.ts).
  publicDir: false,
  plugins: [
    pagePolicyPlugin(),
    launcherFiles({
      root,
      apiOrigin: `https://${apiHost}`,
      authOrigin: `https://${siteDomain}`,
      landingUrl: `https://${siteDomain}/`,
      analytics: analyticsKey ? { key: analyticsKey, host: analyticsHost } : null,
      sequence,
    }),
  ],
  esbuild: { jsx: 'automatic' },
  // The account service lives on the site; the page reaches it only through the shell.
  define: {
    __CORVELLA_SITE_DOMAIN__: JSON.stringify(siteDomain),
    __CORVELLA_API_HOST__: JSON.stringify(apiHost),
    __CORVELLA_ANALYTICS_HOST__: JSON.stringify(analyticsHost),
  },
  build: {
    // The build folder names the output; a build by hand writes launcher/dist.
    outDir: process.env.CORVELLA_LAUNCHER_DIST ?? 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    target: 'es2022',
    sourcemap: false,
    // Fonts may only come from 'self', and every file must be a real asset the shell serves.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        hashCharacters: 'hex',
        entryFileNames: 'assets/[name]-[hash:16].js',
        chunkFileNames: 'assets/[name]-[hash:16].js',
        assetFileNames: assetFileName,
      },
    },
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    // Screen tests render the whole launcher; a busy machine can take seconds for one.
    testTimeout: 20_000,
  },
});
