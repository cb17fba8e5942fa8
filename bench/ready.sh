#!/usr/bin/env bash
# Ready to play: the time from starting the program to the game's launcher
# being started, against the best pair of other tools and against the
# download alone. The 1 GiB, 3,000-file extraction archive (bench/extract.sh),
# with a signed launcher at its top, is served by one nginx on 127.0.0.1 that
# allows 16 connections of 8 MiB/s each, over a link of their sum (see below),
# and described by a signed manifest whose Metalink carries the file's hash
# and 1 MiB SHA-256 pieces. Each round
# times, in turn:
#   ours              the headless program from its start to the launcher
#                     started (the open command records the moment), while a
#                     sampler notes the peak disk use of its folder;
#   aria2c+bsdtar     aria2c fetching the archive, then bsdtar unpacking it
#                     into a fresh folder;
#   download alone    ours fetching the same bytes under a name that is neither
#                     an archive nor an installer, so that nothing is unpacked
#                     or started: from its start to its end.
# One untimed round on a small archive comes first; each timed run follows a
# warm-up write of its size, into a fresh folder on the disk of build/. ROUNDS
# (default 2) sets the rounds; the archive and the publisher that signed its
# launcher are kept in ORVANE_BENCH_CACHE (default /var/tmp/orvane-bench). The
# last line sets ours against the other two and the peak disk use against the
# game's size (the sum of the sizes the archive declares).
set -euo pipefail
cd "$(dirname "$0")/.."

# nginx's limit_rate counts per request and lets each request have its first
# second's worth at once, so short requests (ours are at most 4 MiB while it
# installs) would pass the limit untouched. The link itself is therefore held
# to the sum of the limits: the whole run goes over the loopback of a network
# namespace of its own, shaped to 16 x 8 MiB/s.
if [ -z "${ORVANE_BENCH_NETNS:-}" ]; then
  netns=orvane-bench-$$
  ip netns add "$netns"
  trap 'ip netns del "$netns" 2>/dev/null || true' EXIT
  ip -n "$netns" link set lo up
  ip netns exec "$netns" tc qdisc add dev lo root tbf rate 128mibps burst 1mb latency 100ms
  status=0
  ip netns exec "$netns" env ORVANE_BENCH_NETNS="$netns" bash "$0" "$@" || status=$?
  exit "$status"
fi

source scripts/lib.sh
source bench/common.sh

ROUNDS=${ROUNDS:-2}
cache=${ORVANE_BENCH_CACHE:-/var/tmp/orvane-bench}
work=build/bench-ready
mkdir -p "$cache" "$work"
root=$(realpath "$work")
build=$(realpath build)
# The launcher is the minimal program, which wine would not run: the open
# command records its start through wine's stand-in instead.
stand_in_wine=$(realpath tests/support/stand-in-wine/bin/wine)
run=$root/run
rm -rf "$root/www" "$root/published" "$run" "$root"/*.times "$root"/*.peak

# The publisher signs the launcher inside the cached archive, so it is kept
# beside it; a new publisher makes the archive anew.
signer=$cache/ready-signer
archive=$cache/ready-v1.zip
if [ ! -f "$signer/publisher.crt" ]; then
  make_code_signer "$signer" "Orvane Bench"
  rm -f "$archive"
fi
launcher=$root/launcher.exe
rm -f "$launcher"
build/orvane-make-demo-game launcher "$root/launcher.unsigned.exe"
sign_program "$signer" "$root/launcher.unsigned.exe" "$launcher"
rm -f "$root/launcher.unsigned.exe"
cached_archive "$archive" generate "$launcher"
# The warm-up's game: the same launcher and 16 MiB of files.
build/orvane-make-demo-game archive "$root/small.zip" "$launcher" $((16 << 20)) >/dev/null

# files_and_bytes ZIP: the number of files the archive holds and the sum of
# their sizes, the game's size.
files_and_bytes() {
  python3 -c 'import sys, zipfile
entries = [e for e in zipfile.ZipFile(sys.argv[1]).infolist() if not e.is_dir()]
print(len(entries), sum(e.file_size for e in entries))' "$1"
}
declare -A zips=([small]=$root/small.zip [game]=$archive) files game_bytes
for set in small game; do
  read -r "files[$set]" "game_bytes[$set]" < <(files_and_bytes "${zips[$set]}")
done

port=$(free_port)
base=http://127.0.0.1:$port
mkdir -p "$root/www"
for set in small game; do
  ln -s "${zips[$set]}" "$root/www/$set.zip"
  ln -s "${zips[$set]}" "$root/www/$set.bin"
done
start_nginx "$root" "  limit_conn_zone \$server_port zone=perserver:1m;
  server {
    listen 127.0.0.1:$port;
    limit_rate 8m;
    limit_conn perserver 16;
  }"
sampler_pid=
app_pid=
cleanup() {
  local pid
  for pid in $app_pid $sampler_pid $nginx_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$run"
}
trap cleanup EXIT
wait_for "$base/game.zip"

# As a publisher does: for each file a manifest with its size and hash, signed,
# naming a Metalink with 1 MiB piece hashes; the .bin ones describe the same
# bytes under a name that the program neither unpacks nor offers to run.
for set in small game; do
  for kind in zip bin; do
    mkdir "$root/www/$set-$kind"
    build/orvane-publish --file "${zips[$set]}" --url "$base/$set.$kind" --name "$set.$kind" \
      --piece-size 1048576 --signer "$signer/publisher.crt" --key "$signer/publisher.key" \
      --out "$root/www/$set-$kind" >/dev/null
  done
done
chmod -R a+rX "$root/www"

# The open command: records when it was asked to start something, and what.
cat >"$root/opener" <<EOF
#!/usr/bin/env bash
printf '%s\t%s\n' "\$EPOCHREALTIME" "\$*" >>$(printf %q "$run/opened")
EOF
chmod +x "$root/opener"
# Progress reports go to a port nobody listens on, so they fail at once.
reports_port=$(free_port)

# ours SET KIND: the headless program from a fresh folder, at its defaults but
# for where it keeps its records; leaves its output in $run/ours.out and its
# start and end times in $started and $ended.
ours() {
  local set=$1 kind=$2
  started=$EPOCHREALTIME
  local status=0
  (cd "$run" && exec env ORVANE_MANIFEST_URL="$base/$set-$kind/JWDownload.txt" \
    ORVANE_MANIFEST_SIGNATURE=required ORVANE_TRUSTED_CERTS="$signer/ca.crt" \
    ORVANE_ACTIVITY_URL="http://127.0.0.1:$reports_port" ORVANE_SITE_URL="$base/" \
    ORVANE_REGISTRY_DIR="$run/registry" XDG_DESKTOP_DIR="$run/desktop" XDG_DATA_HOME="$run/data" \
    ORVANE_OPEN_COMMAND="$root/opener" ORVANE_WINE="$stand_in_wine" \
    STAND_IN_OPENER="$root/opener" ORVANE_WINE_PREFIX="$run/prefix" \
    "$build/orvane-downloader" --headless --dir "$run/install") \
    >"$run/ours.out" 2>&1 &
  app_pid=$!
  wait "$app_pid" || status=$?
  ended=$EPOCHREALTIME
  app_pid=
  return "$status"
}

fail() {
  echo "$1" >&2
  [ -f "$run/ours.out" ] && tail -n 5 "$run/ours.out" >&2
  exit 1
}

# check_game DIR SET WHO: DIR holds as many files and bytes as the archive.
check_game() {
  local found
  found=$(find "$1" -type f -printf '%s\n' | awk '{ n++; s += $1 } END { printf "%d %d", n, s }')
  [ "$found" = "${files[$2]} ${game_bytes[$2]}" ] ||
    fail "$3 left $found (files, bytes) instead of ${files[$2]} ${game_bytes[$2]}"
}

fresh_run() {
  rm -rf "$run"
  mkdir -p "$run/install" "$run/registry" "$run/desktop" "$run/data"
}

# The peak of the space the files below a folder take on the disk (their
# blocks, so holes and preallocation count as they are), sampled every 50 ms
# until SIGTERM, then written to the file named.
sampler() {
  exec python3 -c '
import os, signal, sys, time
folder, out = sys.argv[1], sys.argv[2]
stop = False
def end(*_):
    global stop
    stop = True
signal.signal(signal.SIGTERM, end)
def used(path):
    total = 0
    try:
        with os.scandir(path) as entries:
            for entry in entries:
                try:
                    if entry.is_dir(follow_symlinks=False):
                        total += used(entry.path)
                    elif entry.is_file(follow_symlinks=False):
                        total += entry.stat(follow_symlinks=False).st_blocks * 512
                except OSError:
                    pass  # gone between the listing and the look
    except OSError:
        pass
    return total
peak = 0
while not stop:
    peak = max(peak, used(folder))
    time.sleep(0.05)
with open(out, "w") as f:
    print(peak, file=f)
' "$@"
}

# time_ours SET: start to launcher started; appends seconds to SET-ours.times
# and the peak disk use in bytes to SET.peak.
time_ours() {
  local set=$1 launched
  fresh_run
  warm_up "$root" $((($(stat -c %s "${zips[$set]}") + game_bytes[$set]) >> 20))
  sampler "$run/install" "$run/peak" &
  sampler_pid=$!
  ours "$set" zip || fail "ours ended with status $? on $set.zip"
  for _ in $(seq 50); do [ -s "$run/opened" ] && break; sleep 0.1; done
  kill -TERM "$sampler_pid"
  wait "$sampler_pid" || true
  sampler_pid=
  launched=$(grep -m1 "RODudirade.exe\$" "$run/opened" | cut -f1) || fail "ours started no launcher"
  check_game "$run/install/Orvane2国际版" "$set" ours
  awk -v a="$started" -v b="$launched" 'BEGIN { printf "%.3f\n", b - a }' >>"$root/$set-ours.times"
  cat "$run/peak" >>"$root/$set.peak"
}

# time_aria2c SET: aria2c given the file's plain address (the Metalink would
# have it fetch over one connection at its defaults, see scripts/bench
# mirrors), with -s16 so that it opens the 16 connections -x16 allows, then
# bsdtar into a fresh folder.
time_aria2c() {
  local set=$1
  fresh_run
  warm_up "$root" $((($(stat -c %s "${zips[$set]}") + game_bytes[$set]) >> 20))
  started=$EPOCHREALTIME
  aria2c -q --allow-overwrite=true -x16 -s16 -k1M -d "$run" -o "$set.zip" "$base/$set.zip" ||
    fail "aria2c failed on $set.zip"
  mkdir "$run/game"
  bsdtar -xf "$run/$set.zip" -C "$run/game" || fail "bsdtar failed on $set.zip"
  ended=$EPOCHREALTIME
  check_game "$run/game" "$set" aria2c+bsdtar
  awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.3f\n", b - a }' >>"$root/$set-aria2c.times"
}

# time_download SET: ours on the .bin twin, from its start to its end. With a
# name that is neither .zip nor .exe the program stops once the file is
# verified and named, with status 1: neither run nor unpacked.
time_download() {
  local set=$1 status=0
  fresh_run
  warm_up "$root" $(($(stat -c %s "${zips[$set]}") >> 20))
  ours "$set" bin || status=$?
  cmp -s "${zips[$set]}" "$run/install/Orvane2国际版/$set.bin" ||
    fail "ours (status $status) did not fetch $set.bin whole"
  awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.3f\n", b - a }' >>"$root/$set-download.times"
}

echo "$(basename "$archive"): $(stat -c %s "$archive") bytes holding ${files[game]} files of ${game_bytes[game]} bytes;" \
  "nginx: 16 connections of 8 MiB/s, over a link of 128 MiB/s"
time_ours small
time_aria2c small
time_download small
for round in $(seq "$ROUNDS"); do
  time_ours game
  time_aria2c game
  time_download game
  printf 'round %d: ours %s s (peak disk %s bytes), aria2c+bsdtar %s s, download alone %s s\n' "$round" \
    "$(tail -n 1 "$root/game-ours.times")" "$(tail -n 1 "$root/game.peak")" \
    "$(tail -n 1 "$root/game-aria2c.times")" "$(tail -n 1 "$root/game-download.times")"
done

a=$(median <"$root/game-ours.times")
b=$(median <"$root/game-aria2c.times")
c=$(median <"$root/game-download.times")
peak=$(sort -g "$root/game.peak" | tail -n 1)
printf 'medians of %d: ours %.2f s, aria2c+bsdtar %.2f s, download alone %.2f s\n' "$ROUNDS" "$a" "$b" "$c"
printf 'peak disk %d bytes (the highest of %d), game %d bytes\n' "$peak" "$ROUNDS" "${game_bytes[game]}"
awk -v a="$a" -v b="$b" -v c="$c" -v p="$peak" -v g="${game_bytes[game]}" \
  'BEGIN { printf "ready: %.2f x aria2c+bsdtar, %.2f x download alone; peak disk %.2f x game size\n",
           a / b, a / c, p / g }'
