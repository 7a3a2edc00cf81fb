import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { defineConfig, type Plugin } from 'vitest/config';

// The hosts must match the ones the shell is built with; the CMake build passes its own.
const siteDomain = process.env.CORVELLA_SITE_DOMAIN || 'corvella.app';
const apiHost = process.env.CORVELLA_API_HOST || 'api.corvella.app';
const analyticsHost = process.env.CORVELLA_ANALYTICS_HOST || 'analytics.corvella.app';
const appsDomain = process.env.CORVELLA_APPS_DOMAIN || 'corvella.page';
// The analytics project the launcher reports to; an empty key builds a launcher without analytics.
const analyticsKey = process.env.CORVELLA_ANALYTICS_KEY ?? 'phc_corvella_launcher';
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

function publicFiles(folder: string): Map<string, Buffer> {
  const files = new Map<string, Buffer>();
  const walk = (dir: string): void => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else files.set(relative(folder, path).split(sep).join('/'), readFileSync(path));
    }
  };
  walk(folder);
  return files;
}

// "app.json" describes the build: its files and an id that changes whenever any of them does.
function appRecordPlugin(): Plugin {
  let publicDir = '';
  return {
    name: 'corvella-app-record',
    enforce: 'post',
    configResolved(config) {
      publicDir = config.publicDir;
    },
    generateBundle(_options, bundle) {
      const files = publicDir ? publicFiles(publicDir) : new Map<string, Buffer>();
      for (const [name, output] of Object.entries(bundle)) {
        files.set(name, Buffer.from(output.type === 'chunk' ? output.code : output.source));
      }
      files.delete('app.json');
      const names = [...files.keys()].sort();
      const digest = createHash('sha256');
      for (const name of names) digest.update(name).update('\0').update(files.get(name)!).update('\0');
      const record = {
        slug: 'home',
        buildId: digest.digest('hex').slice(0, 16),
        sdkVersion: '1.0.0',
        files: names.map((name) => `/${name}`),
      };
      this.emitFile({ type: 'asset', fileName: 'app.json', source: `${JSON.stringify(record)}\n` });
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [pagePolicyPlugin(), appRecordPlugin()],
  esbuild: { jsx: 'automatic' },
  // The account service lives on the site; the page reaches it only through the shell.
  define: {
    __CORVELLA_SITE_DOMAIN__: JSON.stringify(siteDomain),
    __CORVELLA_API_HOST__: JSON.stringify(apiHost),
    __CORVELLA_ANALYTICS_HOST__: JSON.stringify(analyticsHost),
    __CORVELLA_ANALYTICS_KEY__: JSON.stringify(analyticsKey),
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
        assetFileNames: 'assets/[name]-[hash:16][extname]',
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
