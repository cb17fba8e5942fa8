#!/usr/bin/env bash
# Extraction against bsdtar and unzip: a generated archive of about 1 GiB in
# 3,000 files of mixed sizes and kinds, unpacked by each in turn into a fresh
# directory in memory (tmpfs), ORVANE_BENCH_RUNS alternations (default 4).
# Prints the medians and, last, the ratios against the others.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh

runs=${ORVANE_BENCH_RUNS:-4}
cache=${ORVANE_BENCH_CACHE:-/var/tmp/orvane-bench}
archive=$cache/extract-v1.zip
scratch=$(mktemp -d /dev/shm/orvane-extract-bench.XXXXXX)
trap '[ -n "${ORVANE_BENCH_KEEP:-}" ] && cat "$scratch"/*.times; rm -rf "$scratch"' EXIT

mkdir -p "$cache"
if [ ! -f "$archive" ]; then
  echo "generating $archive"
  build/bench/orvane-extract-bench generate "$archive.part"
  mv "$archive.part" "$archive"
fi
cat "$archive" >/dev/null  # into the page cache

# run TOOL: one timed unpacking into a fresh directory; appends
# "wall user sys maxrss_kib" to $scratch/TOOL.times.
run() {
  local tool=$1 dir=$scratch/out
  rm -rf "$dir"
  mkdir "$dir"
  ln -s "$archive" "$dir/game.zip"
  warm_up "$scratch" 1100
  local command
  case $tool in
    orvane) command=(build/bench/orvane-extract-bench extract "$dir/game.zip") ;;
    bsdtar) command=(bsdtar -xf "$archive" -C "$dir") ;;
    unzip) command=(unzip -q -o "$archive" -d "$dir") ;;
  esac
  /usr/bin/time -f "%e %U %S %M" -o "$scratch/time" "${command[@]}" >/dev/null
  cat "$scratch/time" >>"$scratch/$tool.times"
  local files
  files=$(find "$dir" -type f ! -name game.zip | wc -l)
  if [ "$files" != 3000 ]; then
    echo "$tool wrote $files files instead of 3000" >&2
    exit 1
  fi
  rm -rf "$dir"
}

for ((i = 1; i <= runs; i++)); do
  for tool in orvane bsdtar unzip; do run "$tool"; done
done

column_median() {  # median of column $2 of file $1 (user+sys when $2 is cpu)
  if [ "$2" = cpu ]; then awk '{print $2 + $3}' "$1"; else awk -v c="$2" '{print $c}' "$1"; fi | median
}

for tool in orvane bsdtar unzip; do
  printf '%-7s wall %6.2f s  cpu %6.2f s  (medians of %d)\n' "$tool" \
    "$(column_median "$scratch/$tool.times" 1)" "$(column_median "$scratch/$tool.times" cpu)" "$runs"
done
peak=$(awk 'BEGIN {m = 0} {if ($4 > m) m = $4} END {print m}' "$scratch/orvane.times")
awk -v ow="$(column_median "$scratch/orvane.times" 1)" -v bw="$(column_median "$scratch/bsdtar.times" 1)" \
    -v uw="$(column_median "$scratch/unzip.times" 1)" -v oc="$(column_median "$scratch/orvane.times" cpu)" \
    -v bc="$(column_median "$scratch/bsdtar.times" cpu)" -v rss="$peak" \
    'BEGIN {printf "extract: wall %.2f x bsdtar, %.2f x unzip, cpu %.2f x bsdtar, peak rss %d MiB\n",
            ow / bw, ow / uw, oc / bc, rss / 1024 + 0.5}'
