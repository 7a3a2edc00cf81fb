#!/usr/bin/env bash
# Times parsing of every URL conformance input against its base, here (bench/url_parse_bench.cpp)
# and with Node's URL (bench/url_parse_node.mjs), in one run, and prints the time per URL of each
# and their ratio (goal: at most 2). A benchmark, never a test: its numbers depend on the machine.
#
# Usage: scripts/bench-url.sh [seconds per side]   (CORVELLA_BUILD_DIR picks the build folder)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVELLA_BUILD_DIR:-$here/build-bench}"
seconds="${1:-3}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target url_parse_bench >/dev/null

native="$("$build/bench/url_parse_bench" --benchmark_format=json \
  --benchmark_min_time="$seconds" 2>/dev/null)"
node_side="$(node "$here/bench/url_parse_node.mjs" "$seconds")"

NATIVE="$native" NODE_SIDE="$node_side" node --input-type=module -e '
const native = JSON.parse(process.env.NATIVE).benchmarks[0];
const nodeSide = JSON.parse(process.env.NODE_SIDE);
const nativeNs = 1e9 / native.items_per_second;
const ratio = nativeNs / nodeSide.ns_per_url;
console.log(`URLs per pass: ${native.urls} (corvella), ${nodeSide.urls} (node ${process.version})`);
console.log(`corvella: ${nativeNs.toFixed(1)} ns per URL`);
console.log(`node:     ${nodeSide.ns_per_url.toFixed(1)} ns per URL`);
console.log(`ratio:    ${ratio.toFixed(2)}x node (goal: at most 2x)`);
'
