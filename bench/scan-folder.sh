#!/usr/bin/env bash
# Times the batch folder scan over 100000 pictures (100 folders of 1000 files, plus some
# files that are not pictures), on the disk's temporary folder and, when present, in
# memory (/dev/shm). Run after a build: bench/scan-folder.sh [build folder]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
dev="$build/tools/korvane-dev/korvane-dev"
[ -x "$dev" ] || { echo "build first: $dev is missing" >&2; exit 1; }

make_tree() {
  local root="$1"
  python3 - "$root" <<'PY'
import os, sys
root = sys.argv[1]
for f in range(100):
    d = os.path.join(root, f"folder{f}")
    os.makedirs(d)
    for i in range(1000):
        os.close(os.open(os.path.join(d, f"IMG_{i:04d}.jpg"), os.O_CREAT | os.O_WRONLY, 0o644))
    for i in range(10):
        os.close(os.open(os.path.join(d, f"notes{i}.txt"), os.O_CREAT | os.O_WRONLY, 0o644))
PY
}

for base in "${TMPDIR:-/tmp}" /dev/shm; do
  [ -d "$base" ] && [ -w "$base" ] || continue
  root=$(mktemp -d "$base/korvane-bench-scan-XXXXXX")
  trap 'rm -rf "$root"' EXIT
  make_tree "$root"
  echo "== $base (warm cache)"
  "$dev" scan-folder --recursive --repeat 5 "$root"
  TIMEFORMAT="   for reference, find -type f -name '*.jpg': %R s"
  time find "$root" -type f -name '*.jpg' >/dev/null
  rm -rf "$root"
  trap - EXIT
done
