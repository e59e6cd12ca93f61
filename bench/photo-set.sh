# shellcheck shell=bash
# Sourced by the benchmark scripts: the photographs they run on.
#
# The full set is every JPEG photograph of at least 2 megapixels that the Debian packages
# plasma-workspace-wallpapers and gnome-backgrounds install (scripts/deps/bench.list);
# the smoke set is two small pictures made from examples/.

BENCH_WALLPAPERS=${BENCH_WALLPAPERS:-/usr/share/wallpapers}
BENCH_IM=/usr/bin/convert-im6.q16
BENCH_IDENTIFY=/usr/bin/identify-im6.q16

# Copies the photographs into DIR as <wallpaper>-<WxH>[-dark].jpg; at most LIMIT of them
# when LIMIT is given and above 0. Prints how many were copied.
bench_make_photos() {
  local dir=$1 limit=${2:-0} count=0 file name kind size
  mkdir -p "$dir"
  while IFS= read -r file; do
    size=$("$BENCH_IDENTIFY" -ping -format '%w %h' "${file}[0]" 2>/dev/null) || continue
    # Phone-sized and smaller variants are left out: photographs only.
    (( ${size% *} * ${size#* } >= 2000000 )) || continue
    name=${file#"$BENCH_WALLPAPERS"/}
    name=${name%%/*}
    kind=""
    case $file in */images_dark/*) kind="-dark" ;; esac
    cp "$file" "$dir/$name-${size/ /x}$kind.jpg"
    count=$((count + 1))
    if (( limit > 0 && count >= limit )); then break; fi
  done < <(find "$BENCH_WALLPAPERS" -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) | LC_ALL=C sort)
  echo "$count"
}

# Two small JPEG pictures for the smoke run, upright (the example photo carries an EXIF
# rotation, which only some of the tools apply).
bench_make_smoke_photos() {
  local dir=$1 root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  mkdir -p "$dir"
  "$BENCH_IM" "$root/examples/sunset-field.jpg" -auto-orient -strip -resize 50% -quality 90 "$dir/sunset-field.jpg"
  "$BENCH_IM" "$root/examples/meadow.webp" -resize 50% -quality 90 "$dir/meadow.jpg"
  echo 2
}

# The pictures of a folder in megapixels (three decimals).
bench_megapixels() {
  local dir=$1
  "$BENCH_IDENTIFY" -ping -format '%w %h\n' "$dir"/* 2>/dev/null |
    awk '{ px += $1 * $2 } END { printf "%.3f\n", px / 1e6 }'
}
