# shellcheck shell=bash
# Sourced by scripts/demo.sh and by the test that starts each program of the demo's session
# (tests/scripts/test_demo_programs.py): the command line of every program the session starts and
# the environment it gives them, kept in one place so that the test starts them as the demo does.
# They run inside the test bed (tests/e2e/testbed/run-in-netns.sh), on a display and a session
# bus; CORVELLA_BINARY names the shell. The programs that keep running take the place of the shell
# that calls them (exec), so that the process started with "&" is the program itself.

demo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$demo_root/scripts/demo-stages.sh"
# Debian's interpreter: the modules the programs use (gi, websocket, PIL) are Debian's packages.
demo_python=/usr/bin/python3
# The end-to-end harness and the test bed's helpers and wait rules, as the tests find them.
demo_python_path="$demo_root/tests/e2e:$demo_root/tests/e2e/testbed"

# The session's own home and XDG folders, fresh ones under FOLDER, and the desktop it stands for.
demo_session_folders() {
  local folder="$1"
  mkdir -p "$folder"/{config,data,cache,state,runtime}
  chmod 700 "$folder/runtime"
  export XDG_CONFIG_HOME="$folder/config" XDG_DATA_HOME="$folder/data"
  export XDG_CACHE_HOME="$folder/cache" XDG_STATE_HOME="$folder/state"
  export XDG_RUNTIME_DIR="$folder/runtime" HOME="$folder"
  export NO_AT_BRIDGE=1 GDK_BACKEND=x11
}

# The notification server, which prints each notification and keeps them as JSON lines in
# RECORD; it runs until it is stopped.
demo_notification_server() {
  PYTHONPATH="$demo_python_path" exec "$demo_python" \
    "$demo_root/tests/e2e/notification_server.py" --log "$1"
}

# Waits until the notification server, process PID, holds its name on the session bus; false
# when it stopped first or is not there within about ten seconds.
demo_wait_for_notification_server() {
  local _ answer
  for _ in $(seq 1 200); do
    demo_process_runs "$1" || return 1
    answer="$(gdbus call --session --dest org.freedesktop.DBus \
      --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner \
      org.freedesktop.Notifications 2>/dev/null)" || true
    [ "$answer" = "(true,)" ] && return 0
    sleep 0.05
  done
  return 1
}

# The stand-in system browser as the desktop's browser: it completes every sign-in at once and
# hands it back to $CORVELLA_BINARY.
demo_use_fake_browser() {
  "$demo_python" "$demo_root/tests/e2e/testbed/testbed.py" install-fake-browser >/dev/null
  export BROWSER="$FAKE_BROWSER"
}

# Fills the signed-in person's account with the demo's pins, own apps and reminders (one of them
# due in about two minutes, in time zone ZONE) and says what it holds.
demo_seed_account() {
  PYTHONPATH="$demo_python_path" "$demo_python" "$demo_root/tests/e2e/demo_account.py" "$1"
}

# The headless tour: keeps its pictures in FOLDER and the shell running for SECONDS.
demo_tour() {
  PYTHONPATH="$demo_python_path" exec "$demo_python" "$demo_root/tests/e2e/demo_tour.py" "$1" "$2"
}

# The shell on the desktop's display, for a person to use.
demo_shell() {
  exec "$CORVELLA_BINARY"
}
