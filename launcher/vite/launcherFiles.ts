// The launcher's files beside the app's own bundle, written when the build ends:
//
// - the colour-scheme script and style sheet and the boot script, classic scripts that the page's
//   head runs before the app (/corvella-scheme-(hash).js and .css, /corvella-boot-(hash).js);
// - the page and manifest icons (/icons/...-(hash).png, and /icon-192.png and /badge-96.png);
// - the build files: /manifest.webmanifest, /launcher-build.json (the embedded bundle's sequence)
//   and /app.json (the build's id and its file list).
//
// Hashed names carry 16 hexadecimal digits of the file's SHA-256. The boot script holds the build
// record, whose id is a digest of every other file of the build but the page and app.json, so it
// is written last, then named into the page.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin } from 'vite';
import { classicScript } from './classicScript';
import { schemeStyleSheet } from '../src/boot/schemeStyles';
import { STYLE_COLORS } from '../src/settings/appearance';

export const EARLY_FILES_PLACEHOLDER = '%CORVELLA_EARLY_FILES%';

export interface LauncherFilesOptions {
  // The launcher project folder.
  root: string;
  apiOrigin: string;
  authOrigin: string;
  landingUrl: string;
  analytics: { key: string; host: string } | null;
  // The embedded launcher bundle's sequence number.
  sequence: number;
}

// Page and manifest icons, drawn by tools/draw_icons.py into launcher/icons.
const ICONS = [
  'icon-192',
  'icon-512',
  'maskable-192',
  'maskable-512',
  'monochrome-512',
  'touch-180',
  'badge-96',
] as const;
type IconName = (typeof ICONS)[number];

type Emit = (fileName: string, source: string | Uint8Array) => void;

export function contentHash(content: string | Uint8Array): string {
  return createHash('sha256').update(content).digest('hex').slice(0, 16);
}

function byteOrder(a: string, b: string): number {
  return Buffer.compare(Buffer.from(a), Buffer.from(b));
}

function emitIcons(root: string, emit: Emit): Record<IconName, string> {
  const paths = {} as Record<IconName, string>;
  for (const name of ICONS) {
    const content = readFileSync(join(root, 'icons', `${name}.png`));
    paths[name] = `/icons/${name}-${contentHash(content)}.png`;
    emit(paths[name].slice(1), content);
  }
  // The same bytes under the names browsers and app stores look for.
  emit('icon-192.png', readFileSync(join(root, 'icons', 'icon-192.png')));
  emit('badge-96.png', readFileSync(join(root, 'icons', 'badge-96.png')));
  return paths;
}

function webManifest(icons: Record<IconName, string>): string {
  const png = (src: string, size: number, purpose: string) => ({
    src,
    sizes: `${size}x${size}`,
    type: 'image/png',
    purpose,
  });
  const manifest = {
    name: 'Corvella',
    short_name: 'Corvella',
    id: '/',
    start_url: '/',
    scope: '/',
    display: 'standalone',
    background_color: STYLE_COLORS.quiet.barLight,
    theme_color: STYLE_COLORS.quiet.accentLight,
    icons: [
      png(icons['icon-192'], 192, 'any'),
      png(icons['icon-512'], 512, 'any'),
      png(icons['maskable-192'], 192, 'maskable'),
      png(icons['maskable-512'], 512, 'maskable'),
      png(icons['monochrome-512'], 512, 'monochrome'),
    ],
  };
  return `${JSON.stringify(manifest, null, 2)}\n`;
}

interface BundleFile {
  type: 'chunk' | 'asset';
  code?: string;
  source?: string | Uint8Array;
}

function contentOf(file: BundleFile): string | Uint8Array {
  return file.type === 'chunk' ? (file.code ?? '') : (file.source ?? '');
}

// A digest of the named files, names and contents, in byte order of the names.
function buildId(files: Record<string, BundleFile>, names: string[]): string {
  const digest = createHash('sha256');
  for (const name of [...names].sort(byteOrder)) {
    digest.update(name).update('\0').update(contentOf(files[name]!)).update('\0');
  }
  return digest.digest('hex').slice(0, 16);
}

function fontPreloads(names: string[]): string[] {
  return names
    .filter((name) => /^assets\/inter-(latin|tight-500-latin)-[0-9a-f]{16}\.woff2$/.test(name))
    .sort(byteOrder)
    .map((name) => `<link rel="preload" href="/${name}" as="font" type="font/woff2" crossorigin />`);
}

export function launcherFiles(options: LauncherFilesOptions): Plugin {
  return {
    name: 'corvella-launcher-files',
    apply: 'build',
    enforce: 'post',
    async generateBundle(_output, bundle) {
      const emit: Emit = (fileName, source) => {
        this.emitFile({ type: 'asset', fileName, source });
      };
      const icons = emitIcons(options.root, emit);
      emit('manifest.webmanifest', webManifest(icons));
      emit('launcher-build.json', `${JSON.stringify({ sequence: options.sequence })}\n`);

      const schemeScript = await classicScript(options.root, 'src/boot/scheme.ts');
      const schemeSheet = schemeStyleSheet();
      const schemeScriptName = `corvella-scheme-${contentHash(schemeScript)}.js`;
      const schemeSheetName = `corvella-scheme-${contentHash(schemeSheet)}.css`;
      emit(schemeScriptName, schemeScript);
      emit(schemeSheetName, schemeSheet);

      const files = bundle as unknown as Record<string, BundleFile>;
      const id = buildId(
        files,
        Object.keys(files).filter((name) => name !== 'index.html' && name !== 'app.json'),
      );
      const values = {
        buildId: id,
        apiOrigin: options.apiOrigin,
        authOrigin: options.authOrigin,
        landingUrl: options.landingUrl,
        analytics: options.analytics,
        icon: icons['icon-192'],
      };
      const bootScript = await classicScript(options.root, 'src/boot/boot.ts', {
        __CORVELLA_BUILD_VALUES__: JSON.stringify(values),
      });
      const bootName = `corvella-boot-${contentHash(bootScript)}.js`;
      emit(bootName, bootScript);

      const page = files['index.html'];
      const html = page ? String(page.source ?? '') : '';
      if (!html.includes(EARLY_FILES_PLACEHOLDER)) {
        throw new Error(`index.html lost its ${EARLY_FILES_PLACEHOLDER} placeholder`);
      }
      const early = [
        ...fontPreloads(Object.keys(files)),
        `<link rel="apple-touch-icon" href="${icons['touch-180']}" />`,
        `<link rel="stylesheet" href="/${schemeSheetName}" />`,
        `<script src="/${schemeScriptName}"></script>`,
        `<script src="/${bootName}"></script>`,
      ];
      page!.source = html.replace(EARLY_FILES_PLACEHOLDER, early.join('\n    '));

      const names = Object.keys(files).filter((name) => name !== 'app.json');
      const record = {
        slug: 'home',
        buildId: id,
        sdkVersion: '1.0.0',
        files: names.sort(byteOrder).map((name) => `/${name}`),
      };
      emit('app.json', `${JSON.stringify(record)}\n`);
    },
  };
}
