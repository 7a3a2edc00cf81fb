#!/usr/bin/env bash
# Compares exec -> first paint of the launcher booted from a verified downloaded bundle with the
# same shell booting its embedded launcher (bench/launcher_bundle/). The bundle is the launcher's
# own build, signed with the test build's throw-away key; the run happens on a private display
# inside the test bed's network, so nothing reaches the real hosts. Prints the medians and their
# ratio. A benchmark, never a test: its numbers depend on the machine.
#
# Usage: scripts/bench-launcher-bundle.sh [rounds]
#   CORVELLA_BUILD_DIR picks the build folder (configured with the minisign tool installed).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVELLA_BUILD_DIR:-$here/build}"
rounds="${1:-9}"

[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja
ninja -C "$build" corvella_update_test corvella_test_bed_packages

sequence="$(sed -n 's/^CORVELLA_LAUNCHER_SEQUENCE:STRING=//p' "$build/CMakeCache.txt")"
export CORVELLA_UPDATE_KEYS="$build/update-test-keys" CORVELLA_LAUNCHER_SEQUENCE="$sequence"

exec "$here/tests/e2e/testbed/run-in-netns.sh" "$here/tests/with-display.sh" \
  /usr/bin/python3 "$here/bench/launcher_bundle/measure.py" --rounds "$rounds" \
  --shell "$build/corvella_update_test" --dist "$build/launcher-dist"
