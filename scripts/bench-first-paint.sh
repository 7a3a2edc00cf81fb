#!/usr/bin/env bash
# Compares exec -> first paint of the shell with a bare WebKitGTK window that serves the same
# launcher page (bench/first_paint/). Several rounds of each in one run on a private display;
# prints the medians and their ratio. Then rounds with both running side by side print the
# medians of each side's UI and web process memory (PSS) at a settled moment and their ratios.
# A benchmark, never a test: its numbers depend on the machine.
#
# Usage: scripts/bench-first-paint.sh [rounds [--frames DIR] [--memory-rounds N] [--settle S]]
#   CORVELLA_BUILD_DIR picks the build folder; --frames keeps the frames taken as first paints;
#   memory is measured in 4 rounds, 8 s after exec, unless said otherwise.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVELLA_BUILD_DIR:-$here/build}"
rounds="${1:-7}"
shift || true

[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja
ninja -C "$build" corvella bare_webview_window

exec "$here/tests/with-display.sh" /usr/bin/python3 "$here/bench/first_paint/measure.py" \
  --rounds "$rounds" --shell "$build/corvella" --bare "$build/bench/bare_webview_window" "$@"
