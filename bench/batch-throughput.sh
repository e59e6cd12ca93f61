#!/usr/bin/env bash
# How well a batch uses the machine: real photographs (each several times over) converted to
# WebP and to JPEG through the parallel runner (korvane-dev batch), reporting wall time, CPU
# utilisation ((user + sys) / wall / cores), megapixels per second and the peak memory of the
# process against the run's 3 GiB memory budget. Run by hand after a build.
#
# usage: bench/batch-throughput.sh [--build DIR] [--copies N] [--photos N] [--formats LIST]
#   --copies N    each photograph N times in the batch folder (default 4)
#   --photos N    only the first N photographs
#   --formats     comma-separated output formats (default webp,jpg)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/photo-set.sh
source "$root/bench/photo-set.sh"

build="$root/build" copies=4 photos_limit=0 formats="webp,jpg"
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift ;;
    --copies) copies=$2; shift ;;
    --photos) photos_limit=$2; shift ;;
    --formats) formats=$2; shift ;;
    *) echo "batch-throughput.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
dev="$build/tools/korvane-dev/korvane-dev"
[ -x "$dev" ] || { echo "build first: $dev is missing" >&2; exit 1; }
"$root/scripts/install-deps" bench

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-throughput-XXXXXX")
trap 'rm -rf "$work"' EXIT
count=$(bench_make_photos "$work/photos" "$photos_limit")
[ "$count" -gt 0 ] || { echo "no photographs found in $BENCH_WALLPAPERS" >&2; exit 1; }
megapixels=$(awk -v m="$(bench_megapixels "$work/photos")" -v c="$copies" 'BEGIN { printf "%.1f", m * c }')
mkdir -p "$work/folder"
for f in "$work"/photos/*; do
  base=$(basename "${f%.*}")
  for ((copy = 1; copy <= copies; copy++)); do ln "$f" "$work/folder/$base-$copy.jpg"; done
done
files=$((count * copies))
cores=$(nproc)
budget_mib=3072

echo "batch throughput: $files pictures ($count photographs x $copies), $megapixels MP, $cores cores"
printf '%-8s %8s %8s %8s %10s %8s %12s %10s %s\n' format "wall s" "CPU s" "CPU use" "MP/s" files "output MB" "peak MiB" "of budget"
for format in ${formats//,/ }; do
  out="$work/out-$format"
  rm -rf "$out"
  /usr/bin/time -v -o "$work/time.txt" "$dev" batch \
    --options "{\"format\":\"$format\",\"quality\":80,\"stripMetadata\":true}" --out "$out" "$work/folder" \
    >"$work/lines.txt" || { echo "the $format batch failed:"; tail -n 1 "$work/lines.txt"; exit 1; }
  converted=$(find "$out" -type f | wc -l)
  bytes=$(find "$out" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  awk -F': ' -v format="$format" -v cores="$cores" -v mp="$megapixels" -v files="$converted" -v bytes="$bytes" \
    -v budget="$budget_mib" '
    /User time/ { user = $2 }
    /System time/ { sys = $2 }
    /Maximum resident set size/ { peak = $2 / 1024 }
    /Elapsed \(wall clock\)/ {
      n = split($2, part, ":"); wall = 0
      for (i = 1; i <= n; i++) wall = wall * 60 + part[i]
    }
    END {
      printf "%-8s %8.2f %8.2f %7.0f%% %10.1f %8d %12.1f %10.0f %5.0f%%\n", format, wall, user + sys,
        100 * (user + sys) / wall / cores, mp / wall, files, bytes / 1e6, peak, 100 * peak / budget
    }' "$work/time.txt"
done
