#!/usr/bin/env bash
# The batch command against the parallel runner it drives: real photographs (each several
# times over) converted through the runner alone and through the command's body, and the
# planning of a 100,000-input batch with the default pattern (budget: one second). Prints
# the times and their ratios. Run by hand; never part of the test suites.
#
# usage: bench/batch-command.sh [--copies N] [--photos N] [--formats LIST] [--plan N]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/photo-set.sh
source "$root/bench/photo-set.sh"

copies=4 photos_limit=0 formats="webp,jpg" plan=100000
while [ $# -gt 0 ]; do
  case $1 in
    --copies) copies=$2; shift ;;
    --photos) photos_limit=$2; shift ;;
    --formats) formats=$2; shift ;;
    --plan) plan=$2; shift ;;
    *) echo "batch-command.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
"$root/scripts/install-deps" bench

# shellcheck source=bench/bench-build.sh
source "$root/bench/bench-build.sh"
build=$(bench_build batch_command_bench)
bench="$build/bench/batch_command_bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-batch-command-XXXXXX")
trap 'rm -rf "$work"' EXIT
count=$(bench_make_photos "$work/photos" "$photos_limit")
[ "$count" -gt 0 ] || { echo "no photographs found in $BENCH_WALLPAPERS" >&2; exit 1; }
mkdir -p "$work/folder"
for f in "$work"/photos/*; do
  base=$(basename "${f%.*}")
  for ((copy = 1; copy <= copies; copy++)); do ln "$f" "$work/folder/$base-$copy.jpg"; done
done

"$bench" plan "$plan"
for format in ${formats//,/ }; do
  "$bench" run "$format" "$work"/folder/*
done
