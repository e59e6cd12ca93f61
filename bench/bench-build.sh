# shellcheck shell=bash
# Sourced by the benchmark scripts that build their own programs.

# Configures the benchmark build (build-bench beside the sources: optimised with debug
# information, benchmarks on, tests off), builds the given targets in it and prints its path;
# fails when either step fails (the callers assign the path, so they stop there).
bench_build() {
  local root build
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build="$root/build-bench"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_BENCH=ON \
    -DKORVANE_BUILD_TESTS=OFF >/dev/null || return 1
  cmake --build "$build" --target "$@" -j 16 >/dev/null || return 1
  echo "$build"
}
