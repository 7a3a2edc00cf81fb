#!/usr/bin/env bash
# Measures the launcher with a catalogue of 1000 entries in the real shell, inside the end-to-end
# test bed (the mock of the maker's services, the stand-in browser for the sign-in) on a private
# display (bench/launcher_catalog/measure.py): the cached text, the list on screen and one search
# keystroke. A benchmark, never a test: its numbers depend on the machine.
#
# Usage: scripts/bench-launcher-catalog.sh [rounds]
#   CORVELLA_BUILD_DIR picks the build folder; CORVELLA_BINARY picks another shell binary.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVELLA_BUILD_DIR:-$here/build}"
rounds="${1:-30}"
source "$here/scripts/node-choice.sh"
use_build_node "$build"

if [ -z "${CORVELLA_BINARY:-}" ]; then
  [ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja
  ninja -C "$build" corvella
fi
shell="${CORVELLA_BINARY:-$build/corvella}"
export CORVELLA_BINARY="$shell"

exec "$here/tests/e2e/testbed/run-in-netns.sh" "$here/tests/with-display.sh" \
  "$here/tests/e2e/testbed/with-fake-browser.sh" \
  /usr/bin/python3 "$here/bench/launcher_catalog/measure.py" --rounds "$rounds" --shell "$shell"
