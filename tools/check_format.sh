#!/usr/bin/env bash
# Fails when a C++ file of the project is not formatted as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
files=()
while IFS= read -r f; do files+=("$f"); done < <(
  find core framework plugins app bench -name '*.cpp' -o -name '*.h' | grep -v node_modules | sort)
clang-format --dry-run --Werror "${files[@]}"
