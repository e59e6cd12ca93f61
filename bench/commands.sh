#!/usr/bin/env bash
# Times the page commands around a conversion (size estimate, live preview, thumbnails,
# folder scan, output plan) on a real 24-megapixel photograph: the first wallpaper
# photograph of the bench set (bench/photo-set.sh) enlarged to 6000x4000; thumbnails of the
# whole set, and of 32 copies of a phone-like HEIC (that photograph at 4032x3024 with a
# 320x240 thumbnail item); a scan and a plan of 100,000 files in memory (/dev/shm) when the machine has it.
# Prints each time and its ratio to the page's budget (below 1 is within it). Run by hand;
# never part of the test suites. The machine is shared: read the ratios of a quiet moment.
# usage: bench/commands.sh [repeats]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/photo-set.sh
source "$root/bench/photo-set.sh"
repeat=${1:-3}
"$root/scripts/install-deps" bench

# shellcheck source=bench/bench-build.sh
source "$root/bench/bench-build.sh"
build=$(bench_build commands_bench)

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench-commands-XXXXXX")
trap 'rm -rf "$work"' EXIT
count=$(bench_make_photos "$work/photos")
if [ "$count" = 0 ]; then
  echo "no wallpaper photographs: run scripts/install-deps bench" >&2
  exit 1
fi
first=$(find "$work/photos" -type f | LC_ALL=C sort | head -n 1)
"$BENCH_IM" "$first" -resize '6000x4000!' -quality 90 "$work/photo-6000x4000.jpg"
echo "24-megapixel photograph made from $(basename "$first")"
mkdir -p "$work/heic"
"$BENCH_IM" "$first" -resize '4032x3024!' -quality 92 "$work/photo-4032x3024.jpg"
heif-enc -q 80 -t 320 "$work/photo-4032x3024.jpg" -o "$work/heic/phone-0.heic" > /dev/null
for i in $(seq 1 31); do cp "$work/heic/phone-0.heic" "$work/heic/phone-$i.heic"; done
tree_base=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then tree_base=/dev/shm; fi
"$build/bench/commands_bench" "$work/photo-6000x4000.jpg" "$work/photos" --repeat "$repeat" --tree "$tree_base" \
  --heic "$work/heic"
