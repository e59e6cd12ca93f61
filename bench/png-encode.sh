#!/usr/bin/env bash
# shellcheck disable=SC2016  # single-quoted on purpose: the inner shells expand them
#
# PNG writing on real photographs (the wallpaper set of bench/photo-set.sh), on one thread
# and on all of them, at zlib level 6 with adaptive filtering in every tool:
#   1. in one process (bench/png_bench.cpp): our writer against libpng's own write path (the
#      one Korvane used before it filtered and compressed by itself) on the same decoded
#      pictures, best of N runs; sizes; and a check that both files hold the same rows
#   2. with --callgrind N: instructions of both on one thread for the first N photographs,
#      their decoding subtracted (valgrind counts them exactly on a busy machine)
#   3. whole programs, from an uncompressed TIFF of each photograph: korvane-cli against
#      vips pngsave and ImageMagick, each pinned to one processor (taskset; processor time
#      counts; korvane-cli still starts a thread per online processor there, which costs it a
#      little) and then free on every processor (wall time counts)
# Every table ends with our figure divided by the other's: below 1, ours is faster or smaller.
# The machine is shared: read the ratios (and the instruction counts) of a quiet moment.
#
# usage: bench/png-encode.sh [--photos N] [--runs N] [--callgrind N] [--no-programs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/photo-set.sh
source "$root/bench/photo-set.sh"

photos_limit=0 runs=3 callgrind=0 programs=1
while [ $# -gt 0 ]; do
  case $1 in
    --photos) photos_limit=$2; shift ;;
    --runs) runs=$2; shift ;;
    --callgrind) callgrind=$2; shift ;;
    --no-programs) programs=0 ;;
    *) echo "png-encode.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

"$root/scripts/install-deps" bench
# shellcheck source=bench/bench-build.sh
source "$root/bench/bench-build.sh"
build=$(bench_build png_bench korvane-cli)
bench="$build/bench/png_bench"
cli="$build/src/korvane-cli"

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench-png-XXXXXX")
trap 'rm -rf "$work"' EXIT
count=$(bench_make_photos "$work/photos" "$photos_limit")
[ "$count" -gt 0 ] || { echo "no wallpaper photographs: run scripts/install-deps bench" >&2; exit 1; }
mapfile -t photos < <(find "$work/photos" -type f | LC_ALL=C sort)
echo "$count photographs, $(bench_megapixels "$work/photos") megapixels, $(nproc) processors"

echo
echo "== in one process: our writer against libpng's own write path"
"$bench" --runs "$runs" "${photos[@]}"

if [ "$callgrind" -gt 0 ]; then
  echo
  echo "== instructions on one thread (callgrind), decoding subtracted"
  count_instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | awk '/ refs:/ { gsub(",", "", $NF); print $NF }'
  }
  export -f count_instructions
  printf '%s\n' "${photos[@]:0:$callgrind}" | while read -r photo; do
    for what in load libpng ours; do echo "$what $photo"; done
  done | xargs -P 8 -L 1 bash -c 'echo "$0 $1 $(count_instructions "'"$bench"'" --only "$0" "$1")"' >"$work/instructions"
  printf '%-34s %15s %15s %7s\n' photo "libpng" "ours" "ours/libpng"
  LC_ALL=C sort -k2,2 "$work/instructions" | awk '{ if (!($2 in n)) order[++count] = $2; n[$2] = 1; c[$1 " " $2] = $3 }
       END {
         for (i = 1; i <= count; i++) {
           p = order[i]
           l = c["libpng " p] - c["load " p]; o = c["ours " p] - c["load " p]
           name = p; sub(".*/", "", name)
           printf "%-34s %15.0f %15.0f %7.3f\n", name, l, o, o / l; tl += l; to += o
         }
         printf "%-34s %15.0f %15.0f %7.3f\n", "total", tl, to, to / tl
       }'
fi

[ "$programs" = 1 ] || exit 0
missing=()
for tool in vips "$BENCH_IM" taskset /usr/bin/time; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then echo "png-encode.sh: missing ${missing[*]}" >&2; exit 1; fi

# Uncompressed TIFF without metadata: every tool reads it quickly and writes the same chunks.
mkdir -p "$work/tiff" "$work/out"
for photo in "${photos[@]}"; do
  name=$(basename "${photo%.*}")
  "$BENCH_IM" -quiet "$photo" -strip -compress none "$work/tiff/$name.tif"
done

kv_png() { "$cli" convert "$1" "$2" --overwrite >/dev/null; }
vips_png() { vips pngsave "$1" "$2" --compression 6 --filter all --strip; }
# Quality 65: zlib level 6 with adaptive filters.
im_png() { "$BENCH_IM" "$1" -strip -quality 65 "$2"; }
export cli BENCH_IM
export -f kv_png vips_png im_png

# Runs one tool on every photograph, best of --runs each; prints wall seconds, processor
# seconds and bytes, summed.
run_tool() {
  local tool=$1 pin=$2 tiff name best t wall cpu bytes total_wall=0 total_cpu=0 total_bytes=0 r
  for tiff in "$work"/tiff/*.tif; do
    name=$(basename "${tiff%.tif}")
    best=""
    for ((r = 0; r < runs; r++)); do
      rm -f "$work/out/$name.png"
      if [ -n "$pin" ]; then
        VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1 /usr/bin/time -o "$work/time" -f "%e %U %S" \
          taskset -c "$pin" bash -c '"$0" "$1" "$2"' "$tool" "$tiff" "$work/out/$name.png"
      else
        /usr/bin/time -o "$work/time" -f "%e %U %S" bash -c '"$0" "$1" "$2"' "$tool" "$tiff" "$work/out/$name.png"
      fi
      read -r wall u s <"$work/time"
      cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
      # The best run is the one with the least processor time pinned, the least wall time free.
      t=$wall
      [ -n "$pin" ] && t=$cpu
      if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
        best=$t best_wall=$wall best_cpu=$cpu
      fi
    done
    bytes=$(stat -c %s "$work/out/$name.png")
    total_wall=$(awk -v a="$total_wall" -v b="$best_wall" 'BEGIN { print a + b }')
    total_cpu=$(awk -v a="$total_cpu" -v b="$best_cpu" 'BEGIN { print a + b }')
    total_bytes=$((total_bytes + bytes))
  done
  echo "$total_wall $total_cpu $total_bytes"
}

table() {
  local title=$1 pin=$2 measure=$3 ours peer label
  echo
  echo "== $title"
  printf '%-22s %9s %9s %12s %8s %8s\n' tool "wall s" "cpu s" bytes "time" size
  ours=$(run_tool kv_png "$pin")
  for label in korvane-cli "vips pngsave" ImageMagick; do
    case $label in
      korvane-cli) peer=$ours ;;
      "vips pngsave") peer=$(run_tool vips_png "$pin") ;;
      ImageMagick) peer=$(run_tool im_png "$pin") ;;
    esac
    # Ours divided by this tool's: processor time when pinned, wall time when free.
    awk -v o="$ours" -v p="$peer" -v l="$label" -v m="$measure" 'BEGIN {
      split(o, a, " "); split(p, b, " ")
      printf "%-22s %9.2f %9.2f %12d %8.3f %8.4f\n", l, b[1], b[2], b[3], a[m] / b[m], a[3] / b[3]
    }'
  done
}

table "whole programs pinned to one processor: ratio of processor time" "$(($(nproc) - 1))" 2
table "whole programs on all $(nproc) processors: ratio of wall time" "" 1
