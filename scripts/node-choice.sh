# Which Node builds the launcher and runs the test bed's stand-in services. Sourced by
# scripts/install-deps.sh (which brings one) and by the scripts that build or run (which use it).
#
# The launcher's packages need Node 22.12 or later (its build tool asks for 20.19 or 22.12, two
# of its libraries for 22). A system Node that old or newer is used as it is. An older one (Debian
# 12's own is 18.20) stays, and a Node of the 22 line, packaged on the npm registry as a plain
# binary, goes into the build folder's tools/node/bin, which these scripts and the CMake build put
# first on PATH.

CORVELLA_NODE_FLOOR="22.12.0"
CORVELLA_NODE_PACKAGED="22.22.0"

# True when a `node --version` answer ("v22.12.0") names a Node the build accepts.
node_version_accepted() {
  local answer="${1:-}" major minor patch
  [[ "$answer" =~ ^v?([0-9]+)\.([0-9]+)\.([0-9]+) ]] || return 1
  major=$((10#${BASH_REMATCH[1]})) minor=$((10#${BASH_REMATCH[2]})) patch=$((10#${BASH_REMATCH[3]}))
  local floor_major floor_minor floor_patch
  IFS=. read -r floor_major floor_minor floor_patch <<<"$CORVELLA_NODE_FLOOR"
  ((major != floor_major)) && { ((major > floor_major)); return; }
  ((minor != floor_minor)) && { ((minor > floor_minor)); return; }
  ((patch >= floor_patch))
}

# True when the `node` first on PATH is one the build accepts.
system_node_accepted() {
  command -v node >/dev/null 2>&1 || return 1
  node_version_accepted "$(node --version 2>/dev/null)"
}

# The build folder's own Node: its bin folder.
node_tools_bin() {
  echo "${1:?the build folder}/tools/node/bin"
}

# The npm package that holds the Node binary for this machine.
node_binary_package() {
  local arch
  case "$(uname -m)" in
    x86_64) arch=x64 ;;
    aarch64) arch=arm64 ;;
    armv7l) arch=armv7l ;;
    *) echo "no packaged Node for $(uname -m)" >&2; return 1 ;;
  esac
  echo "node-linux-$arch@$CORVELLA_NODE_PACKAGED"
}

# Puts the build folder's Node first on PATH when it has one.
use_build_node() {
  local bin
  bin="$(node_tools_bin "$1")"
  if [ -x "$bin/node" ]; then
    case ":$PATH:" in
      *":$bin:"*) ;;
      *) export PATH="$bin:$PATH" ;;
    esac
  fi
}
