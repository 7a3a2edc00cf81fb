#!/usr/bin/env bash
# Installs what is missing, builds the shell and starts it. Arguments are passed to the shell.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
scripts/install-deps.sh
source scripts/node-choice.sh
use_build_node build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target corvella
exec build/corvella "$@"
