#!/usr/bin/env bash
# Compares our resampler with libvips's reduce (Lanczos3) on a 24-megapixel photo shrunk by 4,
# both on one thread, and prints the ratios. Run by hand; never part of the test suites.
# usage: bench/resize_bench.sh [--naive]   (--naive also times a plain double-precision loop)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps" bench

# shellcheck source=bench/bench-build.sh
source "$root/bench/bench-build.sh"
build=$(bench_build resize_bench)

work="$root/bench/work"
mkdir -p "$work"
cd "$work"
if [ ! -f photo-rgba.raw ]; then
  echo "making the 6000x4000 test photo (once)..." >&2
  MAGICK_THREAD_LIMIT=8 /usr/bin/convert-im6.q16 -seed 7 -size 6000x4000 plasma:red-blue -blur 0x1 \
    -alpha set -channel A -fx '0.5+0.5*sin(i/50)' +channel -depth 8 PNG32:photo-rgba.png
  vips copy photo-rgba.png photo-rgba.v
  vips extract_band photo-rgba.v photo-rgb.v 0 --n 3
  vips rawsave photo-rgb.v photo-rgb.raw
  vips rawsave photo-rgba.v photo-rgba.raw
fi

runs=7
threads=$(( $(nproc) < 8 ? $(nproc) : 8 ))
naive=()
[ "${1:-}" = --naive ] && naive=(--naive)

# libvips reports its own processing time ("done in 0.364s") with --vips-progress.
vips_ms() {
  local best=""
  for _ in $(seq "$runs"); do
    local s
    s=$(vips reduce "$1" out.v 4 4 --kernel lanczos3 --vips-concurrency=1 --vips-progress 2>&1 |
      grep -o 'done in [0-9.]*' | tail -1 | awk '{print $3 * 1000}')
    if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN{exit !(a < b)}'; then best="$s"; fi
  done
  rm -f out.v
  echo "$best"
}

printf '%-6s %12s %12s %8s %16s\n' layout "vips (ms)" "ours (ms)" ratio "ours x$threads (ms)"
for layout in rgba rgb; do
  channels=4
  [ "$layout" = rgb ] && channels=3
  v=$(vips_ms "photo-$layout.v")
  ours=$("$build/bench/resize_bench" "photo-$layout.raw" 6000 4000 "$channels" 4 1 "$runs" "${naive[@]}")
  o=$(echo "$ours" | awk '/^korvane/ {print $2}')
  par=$("$build/bench/resize_bench" "photo-$layout.raw" 6000 4000 "$channels" 4 "$threads" "$runs" | awk '{print $2}')
  ratio=$(awk -v v="$v" -v o="$o" 'BEGIN{printf "%.2f", v / o}')
  printf '%-6s %12s %12s %7sx %16s\n' "$layout" "$v" "$o" "$ratio" "$par"
  echo "$ours" | awk '/^naive/ {printf "       naive double-precision loop: %s ms\n", $2}'
done
echo "ratio = vips time / our time on one thread (above 1 means ours is faster)"
