// Parses every input of the URL conformance data against its base with Node's URL, the same work
// as bench/url_parse_bench.cpp, and prints {"ns_per_url": ..., "urls": ...} as JSON.
// Usage: node bench/url_parse_node.mjs [seconds]
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const data = new URL('../core/tests/data/url/urltestdata.json', import.meta.url);
const cases = JSON.parse(readFileSync(fileURLToPath(data), 'utf8'))
  .filter((test) => typeof test === 'object')
  .map((test) => ({ input: test.input, base: test.base ?? undefined }))
  .map((c) => ({ ...c, ok: URL.canParse(c.input, c.base) }));
const seconds = Number(process.argv[2] ?? 2);

// One pass over all cases. Inputs that do not parse go through canParse, which fails without
// throwing, so that exception handling is not what is timed; the others build their URL object.
function pass() {
  let bytes = 0;
  for (const { input, base, ok } of cases) {
    if (ok) bytes += new URL(input, base).href.length;
    else bytes += URL.canParse(input, base) ? 1 : 0;
  }
  return bytes;
}

const runFor = (ns) => {
  let passes = 0;
  let sink = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0n;
  while (elapsed < ns) {
    sink += pass();
    passes += 1;
    elapsed = process.hrtime.bigint() - start;
  }
  return { passes, elapsed: Number(elapsed), sink };
};

runFor(BigInt(Math.round(seconds * 0.5e9)));  // warm-up: let the JIT settle
const { passes, elapsed } = runFor(BigInt(Math.round(seconds * 1e9)));
console.log(JSON.stringify({ ns_per_url: elapsed / (passes * cases.length), urls: cases.length }));
