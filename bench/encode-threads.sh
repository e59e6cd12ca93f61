#!/usr/bin/env bash
# Shows how the encoders share the machine: one conversion uses every processor, a batch of
# conversions gives each encoder its share. For each format, one job with the whole machine,
# then one job per processor with their share against the same jobs each taking the whole
# machine (oversubscribed). Run after a build: bench/encode-threads.sh [build folder] [photo]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
photo=${2:-examples/sunset-field.jpg}
dev="$build/tools/korvane-dev/korvane-dev"
[ -x "$dev" ] || { echo "build first: $dev is missing" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench-encode-XXXXXX")
trap 'rm -rf "$work"' EXIT
# About 8.6 megapixels from the sample photo.
/usr/bin/convert-im6.q16 "$photo" -resize 3600x2400 -depth 8 "PAM:$work/photo.pam"
jobs=$(nproc)
for format in avif webp; do
  echo "== $format"
  "$dev" encode-bench --format "$format" --quality 60 --speed 6 --jobs 1 "$work/photo.pam"
  "$dev" encode-bench --format "$format" --quality 60 --speed 6 --jobs "$jobs" "$work/photo.pam"
done
