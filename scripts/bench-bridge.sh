#!/usr/bin/env bash
# Compares round trips of the app bridge (notify.ask "state" messages posted through an app page's
# __CORVELLA_BRIDGE__ to the shell) with the web engine's own floor (an echo handler on a custom
# scheme of a bare WebKitGTK window showing the same page), inside the end-to-end test bed on a
# private display (bench/bridge_round_trip.py). Prints p50 and p99 of both and their ratios. A
# benchmark, never a test: its numbers depend on the machine.
#
# Usage: scripts/bench-bridge.sh [requests [bridge_round_trip.py options...]]
#   CORVELLA_BUILD_DIR picks the build folder; CORVELLA_BINARY picks another shell binary.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVELLA_BUILD_DIR:-$here/build}"
requests="${1:-1000}"
shift || true

if [ -z "${CORVELLA_BINARY:-}" ]; then
  [ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja
  ninja -C "$build" corvella
fi
shell="${CORVELLA_BINARY:-$build/corvella}"

# The floor program is one file with no part of the shell in it but the GObject holder.
echo_source="$here/bench/bridge_echo_window.cpp"
echo_binary="$build/bench/bridge_echo_window"
if [ ! -x "$echo_binary" ] || [ "$echo_source" -nt "$echo_binary" ]; then
  mkdir -p "$(dirname "$echo_binary")"
  # shellcheck disable=SC2046 # pkg-config prints several words on purpose
  g++ -std=c++20 -O2 -Wall -Wextra -Werror -I"$here/framework/src" "$echo_source" \
    -o "$echo_binary" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
fi

exec "$here/tests/e2e/testbed/run-in-netns.sh" "$here/tests/with-display.sh" \
  /usr/bin/python3 "$here/bench/bridge_round_trip.py" --requests "$requests" --shell "$shell" \
  --echo "$echo_binary" "$@"
