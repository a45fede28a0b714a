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

# Fuzzing: the libFuzzer targets of tests/fuzz, built with clang in a folder of their own;
# every saved input runs once (CTest), then each target fuzzes for a short while from its
# seed corpus. New inputs go to a scratch folder, never into the tree.
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target qv_fuzz_all -j "$jobs"
run_tests build-fuzz -R '^fuzz_'
fuzz_scratch="$(mktemp -d)"
for target in build-fuzz/bin/fuzz_*; do
  name="$(basename "$target")"
  mkdir -p "$fuzz_scratch/$name"
  (cd "$fuzz_scratch" && "$root/$target" -max_total_time=25 -jobs=1 -workers=1 \
    -artifact_prefix="$fuzz_scratch/$name-" "$fuzz_scratch/$name" "$root/tests/fuzz/corpus/$name" \
    >"$fuzz_scratch/$name.log" 2>&1) || { tail -n 40 "$fuzz_scratch/$name.log" "$fuzz_scratch"/fuzz-*.log; exit 1; }
  rm -f "$fuzz_scratch"/fuzz-*.log
done
rm -rf "$fuzz_scratch"
