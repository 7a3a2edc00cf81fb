#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb) inside its own session bus, with fresh XDG folders,
# so tests see real windows and never touch the user's own files or desktop.
set -euo pipefail

if [ "${CORVELLA_IN_TEST_SESSION:-}" != 1 ]; then
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/corvella-test.XXXXXX")"
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch"/{config,data,cache,state,runtime,tmp}
  chmod 700 "$scratch/runtime"
  export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
  export XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state"
  export XDG_RUNTIME_DIR="$scratch/runtime" HOME="$scratch" TMPDIR="$scratch/tmp"
  export CORVELLA_IN_TEST_SESSION=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11
  # No system browser may open from a test: a recording opener comes first on PATH. It hands
  # the URL on to the test bed's fake browser when one is set, and to nothing otherwise.
  mkdir -p "$scratch/bin"
  export CORVELLA_XDG_OPEN_LOG="$scratch/xdg-open.log"
  cat >"$scratch/bin/xdg-open" <<'OPENER'
#!/bin/sh
printf '%s\n' "$1" >>"$CORVELLA_XDG_OPEN_LOG"
if [ -n "${FAKE_BROWSER:-}" ]; then exec "$FAKE_BROWSER" "$1"; fi
exit 0
OPENER
  chmod 755 "$scratch/bin/xdg-open"
  export PATH="$scratch/bin:$PATH" BROWSER=true
  # Not exec: the folder goes when the session ends, with whatever the web engine's helper
  # processes still wrote into it after the test let go of its own temporary folders.
  status=0
  xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset" \
    dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi
exec "$@"
