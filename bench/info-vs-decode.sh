#!/usr/bin/env bash
# Reading the facts of a 24-megapixel JPEG (6000 x 4000, EXIF orientation 6) against decoding
# it; the facts must take well under a tenth of the decode. Also a 24-megapixel PNG, HEIC
# and AVIF for comparison. Run after a build: bench/info-vs-decode.sh [build folder]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
bench="$build/bench/info_bench"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
IM=/usr/bin/convert-im6.q16
export MAGICK_THREAD_LIMIT=4

dir=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench-info-XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$IM" -seed 7 -size 1500x1000 plasma:red-blue -blur 0x1 -resize 6000x4000! -quality 90 "$dir/photo-24mp.jpg"
exiftool -q -overwrite_original -n -Orientation=6 -Make=Korvane "$dir/photo-24mp.jpg"
"$IM" "$dir/photo-24mp.jpg" -depth 8 "$dir/photo-24mp.png"
heif-enc -q 80 "$dir/photo-24mp.png" -o "$dir/photo-24mp.heic" > /dev/null
avifenc -s 10 -j 8 "$dir/photo-24mp.png" "$dir/photo-24mp.avif" > /dev/null

for f in photo-24mp.jpg photo-24mp.png photo-24mp.heic photo-24mp.avif; do
  "$bench" "$dir/$f" 10 || echo "$f: could not be read"
done
