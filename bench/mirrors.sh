#!/usr/bin/env bash
# One file from three mirrors against aria2c: 256 MiB served by three nginx
# servers on 127.0.0.1, each held to 8 MiB/s (limit_rate per connection,
# limit_conn 1 per server), described by one Metalink with SHA-256 piece
# hashes. Times aria2c given the Metalink, aria2c given one address, and ours
# given the Metalink; then ours once more while the second server serves a
# copy with one changed byte per 32 MiB and the third is stopped halfway.
# The last line compares ours with both and says what the bad pieces cost.
set -euo pipefail
source bench/common.sh

SIZE_MIB=${SIZE_MIB:-256}
PIECE_KIB=${PIECE_KIB:-1024}
work=build/bench-mirrors
out=$work/out
mkdir -p "$work" "$out"
root=$(realpath "$work")
random_file "$work/game.bin" "$SIZE_MIB"
rm -f "$out"/*

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$out"
}
trap cleanup EXIT

# serve N FILE: mirror N serves FILE as game.bin; sets ports[N] and pids[N].
declare -A ports
serve() {
  local n=$1 dir=$root/s$1
  if [ -n "${pids[$n]:-}" ]; then kill "${pids[$n]}" 2>/dev/null || true; wait "${pids[$n]}" 2>/dev/null || true; fi
  mkdir -p "$dir/www"
  ln -f "$2" "$dir/www/game.bin"
  ports[$n]=${ports[$n]:-$(free_port)}
  start_nginx "$dir" "  limit_conn_zone \$server_port zone=perserver:1m;
  server {
    listen 127.0.0.1:${ports[$n]};
    limit_rate 8m;
    limit_conn perserver 1;
  }"
  pids[$n]=$nginx_pid
  wait_for "http://127.0.0.1:${ports[$n]}/game.bin"
}
for n in 1 2 3; do serve "$n" "$root/game.bin"; done

# The Metalink, as the publisher writes it: three addresses, the file's hash
# and one per piece.
python3 - "$root/game.bin" "$PIECE_KIB" "${ports[1]}" "${ports[2]}" "${ports[3]}" >"$work/game.meta4" <<'PY'
import hashlib, sys
path, piece = sys.argv[1], int(sys.argv[2]) * 1024
whole, pieces, size = hashlib.sha256(), [], 0
with open(path, "rb") as f:
    while block := f.read(piece):
        whole.update(block)
        pieces.append(hashlib.sha256(block).hexdigest())
        size += len(block)
print('<?xml version="1.0" encoding="UTF-8"?>')
print('<metalink xmlns="urn:ietf:params:xml:ns:metalink">')
print(' <file name="game.bin">')
print(f'  <size>{size}</size>')
print(f'  <hash type="sha-256">{whole.hexdigest()}</hash>')
print(f'  <pieces length="{piece}" type="sha-256">')
for h in pieces:
    print(f'   <hash>{h}</hash>')
print('  </pieces>')
for i, port in enumerate(sys.argv[3:], 1):
    print(f'  <url priority="{i}">http://127.0.0.1:{port}/game.bin</url>')
print(' </file>')
print('</metalink>')
PY

# run NAME COMMAND...: times one download into $out, checks it and leaves
# its wall time in $work/NAME.time and its output in $work/NAME.out.
run() {
  local name=$1
  shift
  warm_up "$out" "$SIZE_MIB"
  if ! /usr/bin/time -f '%e' -o "$work/$name.time" "$@" >"$work/$name.out" 2>&1; then
    echo "$name failed:" >&2
    tail -n 5 "$work/$name.out" >&2
    exit 1
  fi
  if ! cmp -s "$root/game.bin" "$out/game.bin"; then
    echo "$name: the file it fetched differs from the served one" >&2
    exit 1
  fi
  rm -f "$out"/*
  echo "$name: $(cat "$work/$name.time") s"
}

echo "$SIZE_MIB MiB from 3 servers, each 8 MiB/s on one connection; pieces of $PIECE_KIB KiB"
one=http://127.0.0.1:${ports[1]}/game.bin
# aria2c as in scripts/bench links: at its defaults it fetches a Metalink
# over one connection, from one server at a time.
run aria2c-metalink aria2c -q --allow-overwrite=true -x16 -s16 -k1M -d "$out" -M "$work/game.meta4"
run aria2c-one-server aria2c -q --allow-overwrite=true -x16 -s16 -k1M -d "$out" -o game.bin "$one"
run ours build/bench/orvane-download-bench "$one" "$out" game.bin "$work/game.meta4"

# Mirror 2 damaged, one byte in every 32 MiB; mirror 3 stopped halfway
# through the time the clean run took.
python3 - "$root/game.bin" "$root/damaged.bin" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for at in range(16 << 20, len(data), 32 << 20):
    data[at] ^= 0x5a
open(sys.argv[2], "wb").write(data)
PY
serve 2 "$root/damaged.bin"
half=$(awk '{ print $1 / 2 }' "$work/ours.time")
( sleep "$half"; kill "${pids[3]}" ) &
stopper=$!
run ours-faults build/bench/orvane-download-bench "$one" "$out" game.bin "$work/game.meta4"
wait "$stopper" 2>/dev/null || true

read -r received bad < <(awk '/^received/ { print $2, $4 }' "$work/ours-faults.out")
awk -v o="$(cat "$work/ours.time")" -v m="$(cat "$work/aria2c-metalink.time")" \
  -v s="$(cat "$work/aria2c-one-server.time")" -v r="$received" -v size="$(stat -c %s "$root/game.bin")" -v n="$bad" \
  'BEGIN { printf "mirrors: %.2f x aria2c metalink, %.2f x one server; refetched %.2f MiB for %d bad pieces\n",
           o / m, o / s, (r - size) / 1048576, n }'
