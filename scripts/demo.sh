#!/usr/bin/env bash
# Builds the shell and runs it against a local stand-in of the maker's services (the end-to-end
# test bed: tests/e2e/mock), so the whole road can be seen on one machine without the real
# services: sign-in, catalogue, apps on their own https origins, pins, the user's own apps and
# reminders that fire as desktop notifications.
#
#   scripts/demo.sh                        on this desktop's X display when there is one
#   scripts/demo.sh --headless [--for S]   on a private display: a tour signs in, walks the
#                                          screens (light and dark, wide and narrow, a slow and an
#                                          unreachable service, Arabic and Japanese), opens an app
#                                          and keeps a picture of each in build/demo/screens, one
#                                          line per step; stops after S seconds (default 180)
#
# The stand-in lives in a private network namespace: the maker's host names resolve to it there,
# and a throw-away certificate authority, trusted only inside the namespace, signs its
# certificate. That needs root (or unprivileged user namespaces); the script says so when the
# machine allows neither. Nothing outside build/ is written: the shell runs with fresh XDG
# folders in build/demo, its own session bus, a notification server that prints each
# notification here, and a stand-in system browser that completes every sign-in at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

headless=0 seconds=""
while [ $# -gt 0 ]; do
  case "$1" in
    --headless) headless=1 ;;
    --for) seconds="${2:?--for needs a number of seconds}"; shift ;;
    -h | --help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

stage="${CORVELLA_DEMO_STAGE:-outside}"

if [ "$stage" = outside ]; then
  if [ "$(id -u)" -ne 0 ] && ! unshare --user --map-root-user --net --mount true 2>/dev/null; then
    echo "demo: this machine does not let this user make a private network namespace (it needs" >&2
    echo "demo: root, or unprivileged user namespaces), so the demo cannot run here." >&2
    exit 2
  fi
  scripts/install-deps.sh
  source scripts/node-choice.sh
  use_build_node build
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$(nproc)" --target corvella
  [ -d tests/e2e/mock/node_modules/jose ] || (cd tests/e2e/mock && npm ci --no-audit --no-fund)
  if [ -z "${DISPLAY:-}" ] && [ "$headless" = 0 ]; then
    echo "demo: no X display here (DISPLAY is unset): running headless; see build/demo/screens"
    headless=1
  fi
  [ "$headless" = 1 ] && seconds="${seconds:-180}"
  # The display's cookie stays where it is although HOME moves to build/demo.
  export XAUTHORITY="${XAUTHORITY:-${HOME:-/root}/.Xauthority}"
  export CORVELLA_DEMO_STAGE=namespace CORVELLA_DEMO_HEADLESS="$headless"
  export CORVELLA_DEMO_SECONDS="$seconds"
  exec tests/e2e/testbed/run-in-netns.sh "$0"
fi

demo="$root/build/demo"

if [ "$stage" = namespace ]; then
  rm -rf "$demo"
  mkdir -p "$demo"/{config,data,cache,state,runtime,screens}
  chmod 700 "$demo/runtime"
  export XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" XDG_CACHE_HOME="$demo/cache"
  export XDG_STATE_HOME="$demo/state" XDG_RUNTIME_DIR="$demo/runtime" HOME="$demo"
  export NO_AT_BRIDGE=1 GDK_BACKEND=x11 CORVELLA_DEMO_STAGE=session
  # The private session bus, the accessibility bus it starts and the display print lines of their
  # own that look like errors and are none of the shell's: they stay out of the demo's output.
  not_the_shells() {
    grep --line-buffered -v -E \
      '^(dbus-daemon(\[[0-9]+\])?: |SpiRegistry daemon is running|X connection to :[0-9.]+ broken)' || true
  }
  if [ "$CORVELLA_DEMO_HEADLESS" = 1 ]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset" \
      dbus-run-session -- "$0" > >(not_the_shells) 2> >(not_the_shells >&2)
  fi
  exec dbus-run-session -- "$0" > >(not_the_shells) 2> >(not_the_shells >&2)
fi

# The session: the stand-in browser, the notification server, the demo account, the shell.
python=/usr/bin/python3
"$python" tests/e2e/testbed/testbed.py install-fake-browser >/dev/null
export BROWSER="$FAKE_BROWSER" CORVELLA_BINARY="$root/build/corvella"

zone="$(readlink /etc/localtime 2>/dev/null | sed -n 's#^.*/zoneinfo/##p')"
zone="${TZ:-${zone:-UTC}}"
PYTHONPATH=tests/e2e/testbed "$python" - "$zone" <<'EOF'
import sys
import testbed

account = testbed.Mock().seed_demo(tz=sys.argv[1], soon_minutes=2)
print(f"demo: signed-in account {testbed.USER['email']}: pins {[p['slug'] for p in account['pins']]},"
      f" own apps {[a['slug'] for a in account['apps']]},"
      f" reminders of {[a['app'] for a in account['schedules']]} (one due in about two minutes)")
EOF

"$python" tests/e2e/notification_server.py --log "$demo/notifications.jsonl" &
notifier=$!
shell=""
stop() {
  if [ -n "$shell" ]; then kill "$shell" 2>/dev/null || true; wait "$shell" 2>/dev/null || true; fi
  kill "$notifier" 2>/dev/null || true
  wait "$notifier" 2>/dev/null || true
  echo "demo: pages the stand-in browser was asked to open:"
  sed -n 's/.*"url": *"\([^"]*\)".*/  \1/p' "$FAKE_BROWSER_LOG" 2>/dev/null || true
}
trap stop EXIT

cat <<EOF
demo: the shell runs against a stand-in of the maker's services (not the real ones).
demo: sign in with any method: the stand-in browser approves at once. Notifications print here.
demo: its files are in $demo; stop it with Ctrl+C or by quitting the shell.
EOF
if [ -n "${CORVELLA_DEMO_SECONDS:-}" ]; then
  # Nobody to click on a private display: a tour signs in, walks the screens and keeps pictures.
  PYTHONPATH=tests/e2e:tests/e2e/testbed "$python" tests/e2e/demo_tour.py "$demo/screens" \
    "$CORVELLA_DEMO_SECONDS" &
else
  "$CORVELLA_BINARY" &
fi
shell=$!
wait "$shell" || true
