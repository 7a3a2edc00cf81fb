#!/usr/bin/env bash
# Builds the shell and runs it against a local stand-in of the maker's services (the end-to-end
# test bed: tests/e2e/mock), so the whole road can be seen on one machine without the real
# services: sign-in, catalogue, apps on their own https origins, pins, the user's own apps and
# reminders that fire as desktop notifications.
#
#   scripts/demo.sh                        on this desktop's X display when there is one
#   scripts/demo.sh --headless [--for S]   on a private display: a tour signs in, walks the
#                                          screens (light and dark, wide and narrow, a slow and an
#                                          unreachable service), opens an app, shows the launcher
#                                          in Arabic and Japanese and keeps a picture of each in
#                                          build/demo/screens, one line per step; ends when the
#                                          tour is done and not before S seconds (default 180;
#                                          the reminder is due about two minutes in)
#
# It prints one line per stage; the full output of the install, the build and the test bed goes
# to build/demo/demo.log, and a stage that fails shows the end of it. The stand-in services and
# the notification server must keep running: when one has stopped at the end of a stage or of the
# demo, the demo names it and its log (in build/demo) and ends with an error.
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
    -h | --help) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

stage="${CORVELLA_DEMO_STAGE:-outside}"
demo="$root/build/demo"
source scripts/demo-stages.sh
source scripts/demo-session.sh

if [ "$stage" = outside ]; then
  if [ "$(id -u)" -ne 0 ] && ! unshare --user --map-root-user --net --mount true 2>/dev/null; then
    echo "demo: this machine does not let this user make a private network namespace (it needs" >&2
    echo "demo: root, or unprivileged user namespaces), so the demo cannot run here." >&2
    exit 2
  fi
  if [ -z "${DISPLAY:-}" ] && [ "$headless" = 0 ]; then
    echo "demo: no X display here (DISPLAY is unset): running headless"
    headless=1
  fi
  [ "$headless" = 1 ] && seconds="${seconds:-180}"
  rm -rf "$demo"
  mkdir -p "$demo"
  DEMO_TTY=0
  [ -t 1 ] && DEMO_TTY=1
  export DEMO_LOG="$demo/demo.log" DEMO_STAGE_FILE="$demo/stage" DEMO_STAGES=6 DEMO_TTY
  export DEMO_STAND_INS="$demo/stand-ins"
  echo "demo: the full output of the install and the build goes to $DEMO_LOG"

  demo_stage 1 "Installing the packages it needs"
  demo_run scripts/install-deps.sh
  demo_stage_done
  source scripts/node-choice.sh
  use_build_node build

  demo_stage 2 "Configuring the build"
  demo_run cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  demo_stage_done

  demo_stage 3 "Building the shell"
  demo_run_build cmake --build build -j "$(nproc)" --target corvella
  if [ "$DEMO_BUILD_STEPS" = 0 ]; then demo_stage_done "up to date"; else demo_stage_done; fi

  # The display's cookie stays where it is although HOME moves to build/demo.
  export XAUTHORITY="${XAUTHORITY:-${HOME:-/root}/.Xauthority}"
  export CORVELLA_DEMO_STAGE=namespace CORVELLA_DEMO_HEADLESS="$headless"
  export CORVELLA_DEMO_SECONDS="$seconds" MOCK_LOG="$demo/services.log"
  demo_stage 4 "Starting the stand-in services in a private network"
  # The test bed, the display and the session bus print into the log; the demo's own lines come
  # back to the terminal through descriptors 3 and 4.
  status=0
  tests/e2e/testbed/run-in-netns.sh "$0" 3>&1 4>&2 >>"$DEMO_LOG" 2>&1 || status=$?
  # A stage whose line never ended is where the demo stopped; past them all, the session's status
  # is the demo's.
  if demo_stage_left_open; then demo_stage_failed; fi
  exit "$status"
fi

if [ "$stage" = namespace ]; then
  demo_stand_in "the stand-in of the maker's services" "$MOCK_PID" "$MOCK_LOG"
  demo_stage_done >&3 2>&4
  mkdir -p "$demo/screens"
  demo_session_folders "$demo"
  export CORVELLA_DEMO_STAGE=session
  if [ "$CORVELLA_DEMO_HEADLESS" = 1 ]; then
    demo_stage 5 "Starting a private display, session bus and notification server" >&3
    exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset" dbus-run-session -- "$0"
  fi
  demo_stage 5 "Starting a session bus and notification server" >&3
  exec dbus-run-session -- "$0"
fi

# The session: the notification server, the stand-in browser, the demo account, the shell (each
# started as scripts/demo-session.sh says). Its own lines go to the terminal; the display, the
# private session bus and the accessibility bus it starts keep printing into the log.
exec >&3 2>&4 3>&- 4>&-

# The pages the stand-in browser opened, by their place alone: a sign-in address carries a few
# hundred characters of one-time parameters that tell a reader nothing.
opened_by_the_browser() {
  local count page times
  sed -n 's/.*"url": *"\([^"?#]*\).*/\1/p' "$FAKE_BROWSER_LOG" 2>/dev/null | sort | uniq -c |
    while read -r count page; do
      if [ "$count" = 1 ]; then times=""; else times=" ($count times)"; fi
      echo "demo: the stand-in browser opened $page$times"
    done
}

shell="" notifier=""
stop() {
  local process
  for process in "$shell" "$notifier"; do
    [ -n "$process" ] || continue
    kill "$process" 2>/dev/null || true
    wait "$process" 2>/dev/null || true
  done
  opened_by_the_browser
}
trap stop EXIT

# The notifications print here; what else the server says goes to its log.
demo_notification_server "$demo/notifications.jsonl" 2>"$demo/notification-server.log" &
notifier=$!
demo_stand_in "the notification server" "$notifier" "$demo/notification-server.log"
demo_wait_for_notification_server "$notifier" || true
demo_stage_done

export CORVELLA_BINARY="$root/build/corvella"
demo_use_fake_browser
zone="$(readlink /etc/localtime 2>/dev/null | sed -n 's#^.*/zoneinfo/##p')"
demo_seed_account "${TZ:-${zone:-UTC}}"

echo "demo: the shell runs against a stand-in of the maker's services (not the real ones);" \
  "notifications print here"
if [ -n "${CORVELLA_DEMO_SECONDS:-}" ]; then
  # Nobody to click on a private display: a tour signs in, walks the screens and keeps pictures.
  demo_last_stage 6 "Touring the screens"
  demo_tour "$demo/screens" "$CORVELLA_DEMO_SECONDS" &
else
  echo "demo: sign in with any method: the stand-in browser approves at once"
  echo "demo: its files are in $demo; stop it with Ctrl+C or by quitting the shell"
  demo_last_stage 6 "Running the shell on this display"
  demo_shell &
fi
shell=$!
status=0
wait "$shell" || status=$?
shell=""
# A stand-in that stopped on the way is named last, once the others are stopped.
if demo_stand_in_stopped; then
  trap - EXIT
  stop
  demo_stand_in_failed
fi
# So is a tour (or a shell) that failed: the demo then ends with an error too.
if [ "$status" -ne 0 ]; then
  trap - EXIT
  stop
  if [ -n "${CORVELLA_DEMO_SECONDS:-}" ]; then what="the tour"; else what="the shell"; fi
  echo "demo: $what ended with status $status (see the lines above)" >&2
  exit 1
fi
