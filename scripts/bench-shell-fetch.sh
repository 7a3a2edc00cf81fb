#!/usr/bin/env bash
# Compares round trips of the launcher's proxied fetch (shell_fetch) with the web view's own fetch
# of the same API endpoint, inside the end-to-end test bed (the mock of the maker's services on
# their real host names, over TLS) on a private display (bench/shell_fetch/measure.py). Prints
# both medians and their ratio. A benchmark, never a test: its numbers depend on the machine.
#
# Usage: scripts/bench-shell-fetch.sh [rounds [measure.py options...]]
#   CORVELLA_BUILD_DIR picks the build folder; CORVELLA_BINARY picks another shell binary.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVELLA_BUILD_DIR:-$here/build}"
rounds="${1:-800}"
shift || true

if [ -z "${CORVELLA_BINARY:-}" ]; then
  [ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja
  ninja -C "$build" corvella
fi
shell="${CORVELLA_BINARY:-$build/corvella}"

exec "$here/tests/e2e/testbed/run-in-netns.sh" "$here/tests/with-display.sh" \
  /usr/bin/python3 "$here/bench/shell_fetch/measure.py" --rounds "$rounds" --shell "$shell" "$@"
