import { build as bundleScript } from 'esbuild';

// One of the scripts the page's head runs before the app, bundled on its own as a classic script
// (the build's, and the tests' that hold what it may carry).
export async function classicScript(root: string, entry: string, define: Record<string, string> = {}): Promise<string> {
  const result = await bundleScript({
    absWorkingDir: root,
    entryPoints: [entry],
    bundle: true,
    write: false,
    format: 'iife',
    platform: 'browser',
    target: 'es2022',
    minify: true,
    legalComments: 'none',
    charset: 'utf8',
    define,
    logLevel: 'silent',
  });
  const [output] = result.outputFiles;
  if (!output) throw new Error(`${entry}: the bundler wrote nothing`);
  return output.text;
}
