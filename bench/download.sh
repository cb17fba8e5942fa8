#!/usr/bin/env bash
# The transfer against curl: one 1 GiB file served by nginx on 127.0.0.1,
# fetched by each in turn. Prints the medians; the last line is the summary.
set -euo pipefail
source bench/common.sh

ROUNDS=${ROUNDS:-5}
SIZE_MIB=${SIZE_MIB:-1024}
work=build/bench-download
mkdir -p "$work/www" "$work/out"
served="$work/www/game.bin"
random_file "$served" "$SIZE_MIB"

port=$(free_port)
start_nginx "$(realpath "$work")" "  server { listen 127.0.0.1:$port; }"
trap 'kill $nginx_pid 2>/dev/null; rm -rf "$work/out"' EXIT
url="http://127.0.0.1:$port/game.bin"
wait_for "$url"

# Runs a command under GNU time; appends "wall cpu rss_kib" to the named file.
measure() {
  local into=$1
  shift
  warm_up "$work/out" "$SIZE_MIB"
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@"
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time.txt" >>"$into"
  cmp -s "$served" "$work/out/$(ls "$work/out" | head -n 1)" || { echo "download differs" >&2; exit 1; }
  rm -f "$work/out/"*
}

: >"$work/curl.txt"
: >"$work/ours.txt"
for round in $(seq "$ROUNDS"); do
  measure "$work/curl.txt" curl -s -o "$work/out/game.bin" "$url"
  measure "$work/ours.txt" build/bench/orvane-download-bench "$url" "$work/out" game.bin
  echo "round $round: curl $(tail -n 1 "$work/curl.txt"), ours $(tail -n 1 "$work/ours.txt")  (wall s, cpu s, rss KiB)"
done

column_median() { awk -v c="$2" '{ print $c }' "$1" | median; }
curl_wall=$(column_median "$work/curl.txt" 1)
curl_cpu=$(column_median "$work/curl.txt" 2)
ours_wall=$(column_median "$work/ours.txt" 1)
ours_cpu=$(column_median "$work/ours.txt" 2)
ours_rss=$(awk '{ print $3 }' "$work/ours.txt" | sort -n | tail -n 1)
echo "medians of $ROUNDS: curl wall ${curl_wall} s cpu ${curl_cpu} s; ours wall ${ours_wall} s cpu ${ours_cpu} s"
awk -v ow="$ours_wall" -v cw="$curl_wall" -v oc="$ours_cpu" -v cc="$curl_cpu" -v rss="$ours_rss" \
  'BEGIN { printf "download: wall %.2f x curl, cpu %.2f x curl, peak rss %d MiB\n", ow / cw, oc / cc, rss / 1024 }'
