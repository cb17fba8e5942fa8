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
