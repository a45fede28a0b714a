#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs every test: a release
# build first, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
# Node packages of the browser tests and benchmarks, exactly as locked.
while IFS= read -r lock; do
  (cd "$(dirname "$lock")" && npm ci --no-audit --no-fund --loglevel=error)
done < <(git ls-files '*package-lock.json')

jobs="$(nproc)"
build() {
  local dir="$1"; shift
  cmake -S . -B "$dir" -DQV_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
run_tests() {
  (cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 600 "${@:2}")
}

build build-release -DCMAKE_BUILD_TYPE=Release
run_tests build-release

build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-sanitize -LE no-sanitize
