#!/usr/bin/env bash
# Installs every Debian and npm package that building and testing the shell needs.
# Safe to run again: apt and npm skip what is already there.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

debian_packages=(
  build-essential cmake ninja-build ccache pkg-config clang-19 clang-format libclang-rt-19-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libjavascriptcoregtk-4.1-dev
  libayatana-appindicator3-1
  libbrotli-dev libsodium-dev nettle-dev nlohmann-json3-dev libcurl4-openssl-dev libicu-dev zlib1g-dev
  libabsl-dev tzdata
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth dbus dbus-x11 at-spi2-core xdg-utils desktop-file-utils libglib2.0-bin
  python3 python3-websocket python3-pil openssl ca-certificates iproute2 util-linux
  hyperfine brotli minisign
  python3-xlib xdotool python3-pyatspi
  curl python3-gi gir1.2-gtk-3.0 gir1.2-webkit2-4.1
  # The launcher's 33 languages drawn in their own scripts (Arabic, Devanagari, Bengali, Tamil,
  # Telugu, Thai, Hebrew; Chinese, Japanese, Korean) in the tests' and the demo's pictures.
  fonts-noto-core fonts-noto-cjk
)

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node and npm: Debian's, unless the machine already has the commands (from another source).
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A Node the launcher's build accepts: the system's when it is new enough, else a packaged Node of
# the supported line in the build folder (see scripts/node-choice.sh).
source "$here/scripts/node-choice.sh"
build="${CORVELLA_BUILD_DIR:-$here/build}"
use_build_node "$build"
if ! system_node_accepted; then
  tools="$(dirname "$(node_tools_bin "$build")")"
  package="$(node_binary_package)"
  echo "install-deps: Node $(node --version 2>/dev/null || echo '(none)') is older than $CORVELLA_NODE_FLOOR;" \
    "installing $package from the npm registry into $tools"
  mkdir -p "$tools/bin"
  npm install --prefix "$tools" --no-save --no-package-lock --no-audit --no-fund "$package"
  ln -sf "../node_modules/${package%@*}/bin/node" "$tools/bin/node"
  use_build_node "$build"
  system_node_accepted || { echo "install-deps: the packaged Node does not run here" >&2; exit 1; }
fi

# The launcher web app and the end-to-end mock have their own npm projects.
for project in launcher tests/e2e/mock; do
  if [ -f "$here/$project/package.json" ]; then
    (cd "$here/$project" && { [ -d node_modules ] && npm ls >/dev/null 2>&1 || npm ci --no-audit --no-fund; })
  fi
done
