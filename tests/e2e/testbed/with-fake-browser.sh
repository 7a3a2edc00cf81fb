#!/usr/bin/env bash
# Makes the test bed's stand-in browser the desktop's web browser for a command: registered as
# the default http and https handler in the current XDG folders (GIO and xdg-open read these)
# and named in $BROWSER (xdg-open's choice when it detects no desktop environment). Runs after
# tests/with-display.sh, which makes fresh XDG folders and sets BROWSER to a no-op.
#
#   run-in-netns.sh tests/with-display.sh with-fake-browser.sh COMMAND [ARG...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${FAKE_BROWSER:?with-fake-browser.sh runs inside run-in-netns.sh}"
/usr/bin/python3 "$here/testbed.py" install-fake-browser >/dev/null
export BROWSER="$FAKE_BROWSER"
exec "$@"
