#!/usr/bin/env bash
# The transfer on two slow links against the tools that fetch over several
# connections: one 256 MiB file from nginx on 127.0.0.1, (1) throttled to
# 4 MiB/s per connection, as download mirrors cap each connection, and (2)
# unthrottled behind orvane-delay-proxy, an 80 ms round trip. curl, aria2c,
# axel and ours fetch it in turn, ROUNDS times, after one warm-up round on the
# long link. Prints the medians; the last line compares ours with the best of
# the others.
set -euo pipefail
source bench/common.sh

ROUNDS=${ROUNDS:-2}
SIZE_MIB=${SIZE_MIB:-256}
links=(throttled latency)
tools=(curl aria2c axel ours)
work=build/bench-links
out=$work/out
mkdir -p "$work/www" "$out"
root=$(realpath "$work")
served=$work/www/game.bin
random_file "$served" "$SIZE_MIB"
rm -f "$work"/*.times

port=$(free_port)
start_nginx "$root" "  server {
    listen 127.0.0.1:$port;
    location /throttled/ { limit_rate 4m; alias $root/www/; }
  }"
# 40 ms each way; at most 4 MiB unacknowledged per connection and direction,
# as much as a Linux sender keeps by default (tcp_wmem).
build/bench/orvane-delay-proxy 0 "$port" 40 4096 >"$work/proxy.txt" &
proxy_pid=$!
trap 'kill $nginx_pid $proxy_pid 2>/dev/null; rm -rf "$out"' EXIT
for _ in $(seq 50); do grep -q listening "$work/proxy.txt" && break; sleep 0.1; done
declare -A urls=(
  [throttled]="http://127.0.0.1:$port/throttled/game.bin"
  [latency]="http://$(awk '{ print $3 }' "$work/proxy.txt")/game.bin"
)
wait_for "${urls[throttled]}"
wait_for "${urls[latency]}"

# fetch LINK TOOL TIMES: one download over LINK, checked against the served
# file; appends "wall cpu" to the file TIMES.
fetch() {
  local link=$1 tool=$2 url=${urls[$1]} command
  case $tool in
    curl) command=(curl -s -o "$out/game.bin" "$url") ;;
    aria2c) command=(aria2c -q -x16 -s16 -k1M -d "$out" -o game.bin "$url") ;;
    axel) command=(axel -q -n 8 -o "$out/game.bin" "$url") ;;
    ours) command=(build/bench/orvane-download-bench "$url" "$out" game.bin) ;;
  esac
  warm_up "$out" "$SIZE_MIB"
  if ! /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "${command[@]}" >/dev/null; then
    echo "$tool failed on the $link link" >&2
    exit 1
  fi
  if ! cmp -s "$served" "$out/game.bin"; then
    echo "$tool: the file it fetched over the $link link differs from the served one" >&2
    exit 1
  fi
  rm -f "$out"/*
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time.txt" >>"$3"
}

echo "$SIZE_MIB MiB; throttled: 4 MiB/s per connection; latency: 80 ms round trip, 4 MiB window"
for tool in "${tools[@]}"; do fetch latency "$tool" /dev/null; done
for round in $(seq "$ROUNDS"); do
  for link in "${links[@]}"; do
    line="round $round $link:"
    for tool in "${tools[@]}"; do
      fetch "$link" "$tool" "$work/$link-$tool.times"
      line+=" $tool $(tail -n 1 "$work/$link-$tool.times" | cut -d' ' -f1) s"
    done
    echo "$line (wall)"
  done
done

wall() { awk '{ print $1 }' "$work/$1-$2.times" | median; }
for link in "${links[@]}"; do
  for tool in "${tools[@]}"; do
    printf '%-9s %-6s wall %6.2f s  cpu %5.2f s  (medians of %d)\n' "$link" "$tool" \
      "$(wall "$link" "$tool")" "$(awk '{ print $2 }' "$work/$link-$tool.times" | median)" "$ROUNDS"
  done
done
# best LINK: the shortest median wall time of the other tools.
best() { for tool in curl aria2c axel; do wall "$1" "$tool"; done | sort -g | head -n 1; }
awk -v t="$(wall throttled ours)" -v tb="$(best throttled)" -v tc="$(wall throttled curl)" \
  -v l="$(wall latency ours)" -v lb="$(best latency)" \
  'BEGIN { printf "links: throttled %.2f x best, %.2f x curl; latency %.2f x best\n", t / tb, t / tc, l / lb }'
