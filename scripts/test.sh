#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Fails when any test fails.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
scripts/install-deps.sh
source scripts/node-choice.sh
use_build_node build
jobs="$(nproc)"
# The end-to-end cases mostly wait (pages, windows, the stand-in services), each on a display, bus,
# network namespace and folders of its own: they run two to a core, at least four at once (more to
# a core starve the web engine, and a page may then not come within its wait).
e2e_jobs=$((jobs * 2 > 4 ? jobs * 2 : 4))
e2e_jobs=$((e2e_jobs < 12 ? e2e_jobs : 12))
# With more cases than cores a page, window or answer may come late: every wait gets twice its time
# (a wait ends as soon as what it waits for is there).
export CORVELLA_E2E_PATIENCE=2

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd launcher && npm test --silent)
ctest --test-dir build --output-on-failure -j "$jobs" -LE e2e
ctest --test-dir build --output-on-failure -j "$e2e_jobs" -L e2e

# Every build type a script names must build: the URL benchmark builds its target in Release.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-release -j "$jobs" --target url_parse_bench core_tests

# The pure rules once more under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVELLA_CORE_ONLY=ON \
  -DCORVELLA_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The fuzz targets build as scripts/bench-fuzz.sh builds them; their seed corpora ran above.
CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -G Ninja -DCORVELLA_CORE_ONLY=ON \
  -DCORVELLA_FUZZ=ON
cmake --build build-fuzz -j "$jobs"
