#!/usr/bin/env bash
# Runs every fuzz target (core/fuzz) for the same time on a core of its own, from a copy of its
# seed corpus with its dictionary, and prints the executions each reached (goal: 10 million in
# 20 minutes). A benchmark, never a test: its numbers depend on the machine and on the run. A
# finding (crash, sanitizer report or failed check) makes the script fail and names the artefact.
#
# Usage: scripts/bench-fuzz.sh [seconds per target]   (default 1200; CORVELLA_FUZZ_BUILD_DIR picks
# the build folder). With fewer cores than targets, the targets run in turns.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVELLA_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${1:-1200}"

CC=clang-19 CXX=clang++-19 cmake -S "$here" -B "$build" -G Ninja -DCORVELLA_CORE_ONLY=ON \
  -DCORVELLA_FUZZ=ON >/dev/null
cmake --build "$build" >/dev/null

targets=()
for source in "$here"/core/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
runs="$build/fuzz-runs"
rm -rf "$runs"
cores="$(nproc)"

run_target() {  # name core
  local name="$1" work="$runs/$1"
  mkdir -p "$work/artefacts"
  cp -r "$here/core/fuzz/corpus/$name" "$work/corpus"
  (cd "$work" && taskset -c "$2" "$build/core/fuzz/$name" -max_total_time="$seconds" \
    -print_final_stats=1 -dict="$here/core/fuzz/dict/${name%_fuzz}.dict" \
    -artifact_prefix=artefacts/ corpus >run.log 2>&1) || true
}

index=0
while [ "$index" -lt "${#targets[@]}" ]; do
  for ((core = 0; core < cores && index < ${#targets[@]}; core++, index++)); do
    run_target "${targets[$index]}" "$core" &
  done
  wait
done

status=0
for name in "${targets[@]}"; do
  log="$runs/$name/run.log"
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
  printf '%-22s %12s executions in %s s (%s a second)\n' "$name" "${executions:-?}" "$seconds" \
    "${rate:-?}"
  if [ -n "$(ls -A "$runs/$name/artefacts")" ] || [ -z "$executions" ]; then
    echo "  finding or failed run: see $log and $runs/$name/artefacts" >&2
    status=1
  fi
done
exit "$status"
