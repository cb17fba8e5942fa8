#!/usr/bin/env bash
# Extraction against bsdtar and unzip: a generated archive of about 1 GiB in
# 3,000 files of mixed sizes and kinds, then one of a single 1 GiB file (against
# bsdtar alone), each unpacked by every tool in turn into a fresh directory in
# memory (tmpfs), ORVANE_BENCH_RUNS alternations (default 4). Prints the
# medians and, last, the ratios against the others; the peak is over both.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh

runs=${ORVANE_BENCH_RUNS:-4}
cache=${ORVANE_BENCH_CACHE:-/var/tmp/orvane-bench}
scratch=$(mktemp -d /dev/shm/orvane-extract-bench.XXXXXX)
trap '[ -n "${ORVANE_BENCH_KEEP:-}" ] && cat "$scratch"/*.times; rm -rf "$scratch"' EXIT

mkdir -p "$cache"
archive=$cache/extract-v1.zip
large=$cache/extract-large-v1.zip
cached_archive "$archive" generate
cached_archive "$large" generate-large

# run TOOL ARCHIVE FILES SERIES: one timed unpacking into a fresh directory,
# which must hold FILES files; appends "wall user sys maxrss_kib" to
# $scratch/SERIES.times.
run() {
  local tool=$1 zip=$2 expected=$3 series=$4 dir=$scratch/out
  rm -rf "$dir"
  mkdir "$dir"
  ln -s "$zip" "$dir/game.zip"
  warm_up "$scratch" 1100
  local command
  case $tool in
    orvane) command=(build/bench/orvane-extract-bench extract "$dir/game.zip") ;;
    bsdtar) command=(bsdtar -xf "$zip" -C "$dir") ;;
    unzip) command=(unzip -q -o "$zip" -d "$dir") ;;
  esac
  /usr/bin/time -f "%e %U %S %M" -o "$scratch/time" "${command[@]}" >/dev/null
  cat "$scratch/time" >>"$scratch/$series.times"
  local files
  files=$(find "$dir" -type f ! -name game.zip | wc -l)
  if [ "$files" != "$expected" ]; then
    echo "$tool wrote $files files instead of $expected" >&2
    exit 1
  fi
  rm -rf "$dir"
}

for ((i = 1; i <= runs; i++)); do
  for tool in orvane bsdtar unzip; do run "$tool" "$archive" 3000 "$tool"; done
done
for ((i = 1; i <= runs; i++)); do
  for tool in orvane bsdtar; do run "$tool" "$large" 1 "$tool-large"; done
done

column_median() {  # median of column $2 of file $1 (user+sys when $2 is cpu)
  if [ "$2" = cpu ]; then awk '{print $2 + $3}' "$1"; else awk -v c="$2" '{print $c}' "$1"; fi | median
}

for series in orvane bsdtar unzip orvane-large bsdtar-large; do
  printf '%-13s wall %6.2f s  cpu %6.2f s  (medians of %d)\n' "$series" \
    "$(column_median "$scratch/$series.times" 1)" "$(column_median "$scratch/$series.times" cpu)" "$runs"
done
peak=$(cat "$scratch/orvane.times" "$scratch/orvane-large.times" |
  awk 'BEGIN {m = 0} {if ($4 > m) m = $4} END {print m}')
awk -v ow="$(column_median "$scratch/orvane.times" 1)" -v bw="$(column_median "$scratch/bsdtar.times" 1)" \
    -v uw="$(column_median "$scratch/unzip.times" 1)" -v oc="$(column_median "$scratch/orvane.times" cpu)" \
    -v bc="$(column_median "$scratch/bsdtar.times" cpu)" -v rss="$peak" \
    'BEGIN {printf "extract: wall %.2f x bsdtar, %.2f x unzip, cpu %.2f x bsdtar, peak rss %d MiB\n",
            ow / bw, ow / uw, oc / bc, rss / 1024 + 0.5}'
awk -v ow="$(column_median "$scratch/orvane-large.times" 1)" \
    -v bw="$(column_median "$scratch/bsdtar-large.times" 1)" \
    -v oc="$(column_median "$scratch/orvane-large.times" cpu)" \
    -v bc="$(column_median "$scratch/bsdtar-large.times" cpu)" \
    'BEGIN {printf "extract-large: wall %.2f x bsdtar, cpu %.2f x bsdtar\n", ow / bw, oc / bc}'
