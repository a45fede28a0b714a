# Sourced by the benchmarks that run the shared harness: builds the program unless QV_BIN
# names a runtime folder, lays a writable copy of the harness in $work (it writes beside
# itself) with its packages installed and its X helper built, and names a free display number in $disp (BENCH_DISPLAY, or the first free one
# from 200). Needs $root and $work; QV_BENCH_HARNESS names another harness.
harness="${QV_BENCH_HARNESS:-$root/../shared/bench}"
if [ -z "${QV_BIN:-}" ]; then
  build="${QV_BENCH_BUILD:-$root/build-bench}"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target quorvel-server qv_pages -j "$(nproc)"
  export QV_BIN="$build/bin"
fi
rm -rf "$work"
mkdir -p "$work"
cp -r "$harness/." "$work/"
chmod -R u+w "$work"
mkdir -p "$work/results" "$work/logs"
# The harness's own packages, exactly as its lock file has them.
(cd "$work" && npm ci --no-audit --no-fund --loglevel=error &&
  gcc -O2 -Wall -o xhelper xhelper.c -lX11)
disp="${BENCH_DISPLAY:-}"
if [ -z "$disp" ]; then
  for n in $(seq 200 399); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { disp=$n; break; }
  done
fi
