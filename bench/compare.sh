#!/usr/bin/env bash
# shellcheck disable=SC2016  # single-quoted on purpose: the inner shells expand them
#
# Korvane against the tools its users would pick instead, side by side on real photographs,
# each job with the same settings in every tool:
#   1. JPEG -> WebP quality 80          korvane-cli | cwebp, vips webpsave, ImageMagick
#   2. JPEG -> AVIF quality 60, speed 6 korvane-cli | avifenc (aom; rav1e), vips heifsave
#   3. JPEG -> JPEG q80, 720 wide, Lanczos  korvane-cli | vips thumbnail, vips resize, ImageMagick
#   4. JPEG -> PNG                      korvane-cli | vips pngsave, ImageMagick
#   5. a folder -> WebP q80             korvane-dev batch | the peers under xargs -P <cores>
#   6. a folder -> AVIF q60, speed 6    korvane-dev batch | avifenc (aom), vips heifsave under xargs
# Single-file jobs run one process per picture, every tool with its default threading (plus
# avifenc with all threads, since ours uses them). Prints wall and CPU time, megapixels per
# second, output bytes and PSNR against the source (for the resize job, against ImageMagick's
# Lanczos resize of the source kept in 16 bits), then Korvane's time divided by the best
# peer's. The machine is shared: read the ratios, not the times. Takes about 15 minutes.
#
# usage: bench/compare.sh [--photos N] [--repeat N] [--jobs LIST] [--keep] [--build DIR]
#        bench/compare.sh --smoke [--cli PATH --dev PATH]
#   --photos N   only the first N photographs
#   --repeat N   time every row N times and keep the fastest (default 1)
#   --jobs LIST  comma-separated job numbers (default 1,2,3,4,5,6)
#   --smoke      two small pictures; only checks that every tool runs and the table prints.
#                Exits 77 (skipped) when a peer tool is missing; installs nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/photo-set.sh
source "$root/bench/photo-set.sh"

smoke=0 photos_limit=0 repeat=1 keep=0 jobs_wanted="1,2,3,4,5,6"
build="$root/build" cli="" dev=""
while [ $# -gt 0 ]; do
  case $1 in
    --smoke) smoke=1 ;;
    --photos) photos_limit=$2; shift ;;
    --repeat) repeat=$2; shift ;;
    --jobs) jobs_wanted=$2; shift ;;
    --keep) keep=1 ;;
    --build) build=$2; shift ;;
    --cli) cli=$2; shift ;;
    --dev) dev=$2; shift ;;
    *) echo "compare.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
cli=${cli:-$build/src/korvane-cli}
dev=${dev:-$build/tools/korvane-dev/korvane-dev}

if [ "$smoke" = 0 ]; then
  "$root/scripts/install-deps" bench
fi
missing=()
for tool in "$cli" "$dev" /usr/bin/time cwebp vips avifenc avifdec "$BENCH_IM" compare-im6.q16; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "compare.sh: missing ${missing[*]}" >&2
  if [ "$smoke" = 1 ]; then exit 77; fi
  echo "build first (cmake --build --preset default) and run scripts/install-deps bench" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-compare-XXXXXX")
if [ "$keep" = 0 ]; then trap 'rm -rf "$work"' EXIT; else echo "work folder: $work" >&2; fi
cores=$(nproc)

photos="$work/photos"
if [ "$smoke" = 1 ]; then
  count=$(bench_make_smoke_photos "$photos")
else
  count=$(bench_make_photos "$photos" "$photos_limit")
fi
[ "$count" -gt 0 ] || { echo "compare.sh: no photographs found in $BENCH_WALLPAPERS" >&2; exit 1; }
megapixels=$(bench_megapixels "$photos")
mapfile -t photo_files < <(find "$photos" -type f | LC_ALL=C sort)

# The folder jobs: every photograph three times (hard links, which the folder scan reads as
# files), so the runner has more pictures than a few large ones at the end.
folder="$work/folder"
mkdir -p "$folder"
for f in "${photo_files[@]}"; do
  base=$(basename "${f%.*}")
  for copy in 1 2 3; do ln "$f" "$folder/$base-$copy.jpg"; done
done
folder_megapixels=$(awk -v m="$megapixels" 'BEGIN { printf "%.3f", 3 * m }')

# --- the tools: each converts one picture, "$1" to "$2" ------------------------------------
# Korvane's quality 60 is the AV1 quantizer step 37, so avifenc gets that step; AVIF is
# 4:4:4 everywhere. Metadata: Korvane keeps the ICC profile and drops EXIF and XMP by
# default; the peers do the same where they can (vips can only strip everything).
export KV_CLI=$cli BENCH_IM
kv_webp() { "$KV_CLI" convert "$1" "$2" --quality 80 >/dev/null; }
cwebp_webp() { cwebp -quiet -q 80 -metadata icc "$1" -o "$2"; }
vips_webp() { vips webpsave "$1" "$2" --Q 80 --strip; }
im_webp() { "$BENCH_IM" "$1" +profile '!icc,*' -quality 80 "$2"; }
kv_avif() { "$KV_CLI" convert "$1" "$2" --quality 60 --speed 6 >/dev/null; }
avifenc_aom() { avifenc -c aom -s 6 --min 37 --max 37 -y 444 --ignore-exif --ignore-xmp "$1" "$2" >/dev/null; }
avifenc_aom_all() {
  avifenc -c aom -s 6 --min 37 --max 37 -y 444 --ignore-exif --ignore-xmp -j all --autotiling "$1" "$2" >/dev/null
}
avifenc_aom_one() {
  avifenc -c aom -s 6 --min 37 --max 37 -y 444 --ignore-exif --ignore-xmp -j 1 "$1" "$2" >/dev/null
}
avifenc_rav1e_all() {
  avifenc -c rav1e -s 6 --min 37 --max 37 -y 444 --ignore-exif --ignore-xmp -j all --autotiling "$1" "$2" >/dev/null
}
vips_avif() {
  vips heifsave "$1" "$2" --Q 60 --compression av1 --encoder aom --effort 3 --subsample-mode off --bitdepth 8 --strip
}
kv_resize() { "$KV_CLI" convert "$1" "$2" --quality 80 --width 720 >/dev/null; }
vips_thumbnail() { vips thumbnail "$1" "$2[Q=80,strip]" 720 --height 16384; }
vips_resize() {
  local name scale=""
  # Scales were worked out before the timing, so no extra process runs per picture.
  while read -r name s; do [ "$name" = "$1" ] && scale=$s; done <"$SCALES"
  vips resize "$1" "$2[Q=80,strip]" "$scale" --kernel lanczos3
}
im_resize() {
  "$BENCH_IM" "$1" -filter Lanczos -resize 720x +profile '!icc,*' -quality 80 -sampling-factor 2x2 "$2"
}
kv_png() { "$KV_CLI" convert "$1" "$2" >/dev/null; }
vips_png() { vips pngsave "$1" "$2" --compression 6 --filter all --strip; }
# Quality 65: zlib level 6 with adaptive filters, as ours.
im_png() { "$BENCH_IM" "$1" +profile '!icc,*' -quality 65 "$2"; }
export -f kv_webp cwebp_webp vips_webp im_webp kv_avif avifenc_aom avifenc_aom_all avifenc_aom_one avifenc_rav1e_all \
  vips_avif \
  kv_resize vips_thumbnail vips_resize im_resize kv_png vips_png im_png

export SCALES="$work/scales"
for f in "${photo_files[@]}"; do
  echo "$f $(awk -v w="$("$BENCH_IDENTIFY" -quiet -ping -format %w "$f" 2>/dev/null)" 'BEGIN { printf "%.10f", 720 / w }')"
done >"$SCALES"

# --- timing -----------------------------------------------------------------------------
results="$work/results.tsv"
: >"$results"

# Times one command line (best of --repeat) writing into the folder OUT, emptied before
# every run (Korvane keeps an existing output and numbers the new one); sets wall, cpu and
# peak (KiB).
time_command() {
  local out=$1 best_wall="" t="$work/time.txt" r rc=0
  shift
  for ((r = 0; r < repeat; r++)); do
    rm -rf "$out"
    mkdir -p "$out"
    /usr/bin/time -o "$t" -f "%e %U %S %M" "$@" || rc=1
    # A failed command adds a line of its own before the figures.
    read -r w u s m < <(tail -n 1 "$t")
    if [ -z "$best_wall" ] || awk -v a="$w" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best_wall=$w
      wall=$w
      cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')
      peak=$m
    fi
  done
  return $rc
}

# row JOB LABEL KORVANE(0/1) MEGAPIXELS OUTDIR -- COMMAND...
row() {
  local job=$1 label=$2 ours=$3 mp=$4 out=$5 status=ok
  shift 6
  printf '  %-28s' "$label" >&2
  if ! time_command "$out" "$@" 2>"$work/row-errors.txt"; then
    status=FAILED
    sed 's/^/    /' "$work/row-errors.txt" | tail -5 >&2
  fi
  local bytes
  bytes=$(find "$out" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$job" "$label" "$ours" "$wall" "$cpu" "$mp" "$bytes" \
    "$peak" "$status" "$out" >>"$results"
  echo " ${wall}s wall, ${cpu}s CPU" >&2
}

# Every picture through one tool function, one process per picture.
each_photo() {
  local fn=$1 out=$2 ext=$3
  row "$job" "$label" "$ours" "$megapixels" "$out" -- bash -c '
    fn=$1 out=$2 ext=$3; shift 3
    for f in "$@"; do b=${f##*/}; "$fn" "$f" "$out/${b%.*}.$ext" || exit 1; done' _ "$fn" "$out" "$ext" \
    "${photo_files[@]}"
}

# The folder through a tool function under xargs, one process per core.
each_in_parallel() {
  FN=$1 OUT_DIR=$2 OUT_EXT=$3 row "$job" "$label" "$ours" "$folder_megapixels" "$2" -- bash -c '
    export FN OUT_DIR OUT_EXT
    find "$1" -type f -print0 |
      xargs -0 -P "$2" -n 1 bash -c '"'"'b=${1##*/}; "$FN" "$1" "$OUT_DIR/${b%.*}.$OUT_EXT"'"'"' _' _ "$folder" "$cores"
}

wanted() { [[ ",$jobs_wanted," == *",$1,"* ]]; }
names=([1]="JPEG->WebP q80" [2]="JPEG->AVIF q60 s6" [3]="JPEG->JPEG q80 720w" [4]="JPEG->PNG" [5]="folder->WebP q80"
  [6]="folder->AVIF q60 s6")

echo "compare.sh: $count photographs, $megapixels megapixels, $cores cores" >&2
out="$work/out"
if wanted 1; then
  job=1
  echo "${names[1]}" >&2
  ours=1 label="korvane-cli" each_photo kv_webp "$out/1/kv" webp
  ours=0 label="cwebp" each_photo cwebp_webp "$out/1/cwebp" webp
  ours=0 label="vips webpsave" each_photo vips_webp "$out/1/vips" webp
  ours=0 label="ImageMagick" each_photo im_webp "$out/1/im" webp
fi
if wanted 2; then
  job=2
  echo "${names[2]}" >&2
  ours=1 label="korvane-cli" each_photo kv_avif "$out/2/kv" avif
  ours=0 label="avifenc aom" each_photo avifenc_aom "$out/2/aom" avif
  ours=0 label="avifenc aom -j all" each_photo avifenc_aom_all "$out/2/aom-all" avif
  ours=0 label="avifenc rav1e -j all" each_photo avifenc_rav1e_all "$out/2/rav1e-all" avif
  ours=0 label="vips heifsave" each_photo vips_avif "$out/2/vips" avif
fi
if wanted 3; then
  job=3
  echo "${names[3]}" >&2
  ours=1 label="korvane-cli" each_photo kv_resize "$out/3/kv" jpg
  ours=0 label="vips thumbnail" each_photo vips_thumbnail "$out/3/vips-thumbnail" jpg
  ours=0 label="vips resize" each_photo vips_resize "$out/3/vips-resize" jpg
  ours=0 label="ImageMagick -resize" each_photo im_resize "$out/3/im" jpg
fi
if wanted 4; then
  job=4
  echo "${names[4]}" >&2
  ours=1 label="korvane-cli" each_photo kv_png "$out/4/kv" png
  ours=0 label="vips pngsave" each_photo vips_png "$out/4/vips" png
  ours=0 label="ImageMagick" each_photo im_png "$out/4/im" png
fi
if wanted 5; then
  job=5
  echo "${names[5]}" >&2
  row 5 "korvane-dev batch" 1 "$folder_megapixels" "$out/5/kv" -- \
    bash -c '"$1" batch --options "{\"format\":\"webp\",\"quality\":80,\"stripMetadata\":true}" --out "$2" "$3" >"$4"' \
    _ "$dev" "$out/5/kv" "$folder" "$work/batch-lines.txt"
  ours=0 label="cwebp xargs" each_in_parallel cwebp_webp "$out/5/cwebp" webp
  # One process per core: each keeps to one thread.
  VIPS_CONCURRENCY=1 ours=0 label="vips webpsave xargs" each_in_parallel vips_webp "$out/5/vips" webp
  MAGICK_THREAD_LIMIT=1 ours=0 label="ImageMagick xargs" each_in_parallel im_webp "$out/5/im" webp
fi
if wanted 6; then
  job=6
  echo "${names[6]}" >&2
  row 6 "korvane-dev batch" 1 "$folder_megapixels" "$out/6/kv" -- \
    bash -c '"$1" batch --options "{\"format\":\"avif\",\"quality\":60,\"speed\":6,\"stripMetadata\":true}" --out "$2" "$3" >"$4"' \
    _ "$dev" "$out/6/kv" "$folder" "$work/batch-lines.txt"
  # One process per core, each on one thread.
  ours=0 label="avifenc aom xargs" each_in_parallel avifenc_aom_one "$out/6/aom" avif
  VIPS_CONCURRENCY=1 ours=0 label="vips heifsave xargs" each_in_parallel vips_avif "$out/6/vips" avif
fi

# --- quality: PSNR of every output against its reference, after the timing ----------------
psnr_pair() {
  local ref=$1 output=$2 decoded value
  if [[ $output == *.avif ]]; then
    decoded="${output%.avif}.decoded.png"
    avifdec -j 1 "$output" "$decoded" >/dev/null 2>&1 || { echo nan; return; }
    output=$decoded
  fi
  value=$(compare-im6.q16 -quiet -metric PSNR "$ref" "$output" null: 2>&1 || true)
  if [[ $value =~ ^(inf|[0-9]+(\.[0-9]+)?) ]]; then echo "${BASH_REMATCH[1]}"; else echo nan; fi
}
export -f psnr_pair

references_720="$work/references-720"
if wanted 3; then
  mkdir -p "$references_720"
  printf '%s\0' "${photo_files[@]}" | xargs -0 -P 8 -n 1 bash -c \
    'b=${1##*/}; "$BENCH_IM" -quiet "$1" -filter Lanczos -resize 720x -depth 16 "'"$references_720"'/${b%.*}.png"' _
fi

# Mean PSNR of a row (inf when every output is exact, nan when one could not be compared).
row_psnr() {
  local job=$1 out=$2 f b ref
  for f in "$out"/*; do
    [[ $f == *.decoded.png ]] && continue
    b=${f##*/}
    b=${b%.*}
    case $job in
      3) ref="$references_720/$b.png" ;;
      5 | 6) [[ $b == *-1 ]] || continue; ref="$photos/${b%-1}.jpg" ;;
      *) ref="$photos/$b.jpg" ;;
    esac
    printf '%s\0%s\0' "$ref" "$f"
  done | xargs -0 -P 8 -n 2 bash -c 'psnr_pair "$1" "$2"' _ |
    awk '$1 == "nan" { bad = 1 } $1 == "inf" { inf++; next } { s += $1; n++ }
         END { if (bad || n + inf == 0) print "nan"; else if (n == 0) print "inf"; else printf "%.2f\n", s / n }'
}

echo "measuring quality..." >&2
table="$work/table.tsv"
while IFS=$'\t' read -r job label ours wall cpu mp bytes peak status out; do
  psnr=nan
  [ "$status" = ok ] && psnr=$(row_psnr "$job" "$out")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$job" "$label" "$ours" "$wall" "$cpu" "$mp" "$bytes" "$peak" \
    "$status" "$psnr"
done <"$results" >"$table"

# --- the table ----------------------------------------------------------------------------
echo
echo "Korvane against its peers: $count photographs ($megapixels MP; the folder job holds each three times)," \
  "$cores cores$([ "$smoke" = 1 ] && echo ', SMOKE RUN')"
awk -F'\t' -v names="${names[1]}|${names[2]}|${names[3]}|${names[4]}|${names[5]}|${names[6]}" '
  BEGIN {
    split(names, name, "|")
    printf "%-22s %-22s %8s %8s %7s %12s %8s %9s\n", "job", "tool", "wall s", "CPU s", "MP/s", "output B", "PSNR dB", "peak MiB"
  }
  function flush(   k) {
    if (job == "") return
    if (best_wall > 0 && our_wall != "")
      printf "%-22s %s\n", "", sprintf("Korvane / best peer: wall %.2f (%s), CPU %.2f (%s)", our_wall / best_wall, best_label, our_cpu / best_cpu, best_cpu_label)
    print ""
  }
  {
    if ($1 != job) { flush(); job = $1; best_wall = 0; best_cpu = 0; our_wall = ""; first = 1 }
    mps = ($4 > 0) ? $6 / $4 : 0
    printf "%-22s %-22s %8.2f %8.2f %7.2f %12d %8s %9.0f%s\n", first ? name[$1] : "", $2, $4, $5, mps, $7, $10, $8 / 1024, ($9 == "ok") ? "" : "  " $9
    first = 0
    if ($9 != "ok") next
    if ($3 == 1) { our_wall = $4; our_cpu = $5; next }
    if (best_wall == 0 || $4 < best_wall) { best_wall = $4; best_label = $2 }
    if (best_cpu == 0 || $5 < best_cpu) { best_cpu = $5; best_cpu_label = $2 }
  }
  END { flush() }' "$table"

if grep -q $'\tFAILED\t' "$table"; then
  echo "compare.sh: some tools failed (see above)" >&2
  exit 1
fi
