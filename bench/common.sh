# Shared by the benchmark scripts.

# This machine hands freed memory back to its host, and writing into it again
# soon after is several times slower: before each timed run, write and delete a
# scratch file as large as the run will write, so that every tool starts alike.
# warm_up DIR MIB
warm_up() {
  head -c "$2M" /dev/zero >"$1/warm-up"
  rm -f "$1/warm-up"
}

# The median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A TCP port of 127.0.0.1 that is free now.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# start_nginx DIR SERVERS: nginx in the background, serving DIR/www with the
# server blocks SERVERS, its files in DIR (an absolute path); sets nginx_pid.
start_nginx() {
  local root=$1
  mkdir -p "$root/tmp"
  cat >"$root/nginx.conf" <<CONF
worker_processes 1;
daemon off;
error_log $root/nginx-error.log;
pid $root/nginx.pid;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  root $root/www;
  client_body_temp_path $root/tmp;
  proxy_temp_path $root/tmp;
  fastcgi_temp_path $root/tmp;
  uwsgi_temp_path $root/tmp;
  scgi_temp_path $root/tmp;
$2
}
CONF
  nginx -c "$root/nginx.conf" &
  nginx_pid=$!
}

# Waits up to 5 s for URL to answer.
wait_for() {
  local _
  for _ in $(seq 50); do curl -sfI "$1" >/dev/null && return 0; sleep 0.1; done
  echo "no answer from $1" >&2
  return 1
}

# random_file PATH MIB: PATH holds MIB MiB of random bytes (which no transfer
# can compress), made unless a file of that size is there from an earlier run.
random_file() {
  if [ ! -f "$1" ] || [ "$(stat -c %s "$1")" != $(($2 * 1024 * 1024)) ]; then
    head -c "$2M" /dev/urandom >"$1"
  fi
}

# cached_archive ARCHIVE KIND [ARG...]: the archive orvane-extract-bench KIND
# writes (generate: 1 GiB in 3,000 files; generate-large: one 1 GiB file),
# made once and kept, then read into the page cache.
cached_archive() {
  local archive=$1 kind=$2
  shift 2
  if [ ! -f "$archive" ]; then
    echo "generating $archive"
    build/bench/orvane-extract-bench "$kind" "$archive.part" "$@"
    mv "$archive.part" "$archive"
  fi
  cat "$archive" >/dev/null
}
