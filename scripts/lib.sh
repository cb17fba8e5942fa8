# Shared by scripts/test, scripts/demo and scripts/bench: the Debian packages the
# project needs, installed when missing, and the build into build/.

BUILD_PACKAGES=(cmake g++ make pkg-config libcurl4-openssl-dev libminizip-dev zlib1g-dev
  libbz2-dev libssl-dev libcpp-httplib-dev libgtest-dev libgtk-3-dev libwebkit2gtk-4.1-dev)
# xvfb-run needs xauth, which is only recommended; the fonts draw the Chinese texts;
# gio starts the desktop shortcut as a desktop would. The zip writers make the
# extraction tests' archives, and bsdtar unpacks them for comparison.
TEST_PACKAGES=(osslsigncode xvfb xauth xdotool fonts-wqy-microhei libglib2.0-bin libarchive-tools zip
  p7zip-full python3 golang-go)
# scripts/screenshot: the picture of the window for the README.
SCREENSHOT_PACKAGES=(xvfb xauth xdotool imagemagick fonts-wqy-microhei)
# scripts/make-artwork: draws the skin (the PNGs are committed).
ARTWORK_PACKAGES=(python3 python3-pil fonts-wqy-microhei fonts-dejavu-core)
# scripts/demo: the demo publisher's certificates and signatures; the fonts draw
# the window's Chinese texts.
DEMO_PACKAGES=(openssl osslsigncode fonts-wqy-microhei)
# aria2 and axel are the many-connection tools scripts/bench links compares with.
BENCH_PACKAGES=(curl nginx-light time libarchive-tools unzip aria2 axel)

# Installs the named packages that are not installed yet.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]} > 0)); then
    echo "installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" != 0 ]; then sudo=(sudo); fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Configures (once) and builds everything into build/.
build_project() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)"
}

# osslsigncode signs the programs authenticode_seeds starts the fuzzer from.
FUZZ_PACKAGES=(clang libclang-rt-14-dev osslsigncode)

# Builds the libFuzzer targets with clang and the address sanitizer into build-fuzz/.
build_fuzzers() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j"$(nproc)"
}

# Runs every fuzzer for a fixed number of inputs in a scratch directory, from
# the inputs its NAME_seeds program makes when there is one, else from
# nothing; fails on the first crash, leak or other sanitizer report.
run_fuzzers() {
  local runs=$1 fuzzer
  for fuzzer in build-fuzz/fuzz/*_fuzzer; do
    local work seeds
    work=$(mktemp -d)
    seeds=${fuzzer%_fuzzer}_seeds
    mkdir "$work/corpus" "$work/seeds"
    if [ -x "$seeds" ] && ! "$seeds" "$work/seeds"; then
      echo "$(basename "$seeds") failed"
      return 1
    fi
    echo "fuzzing $(basename "$fuzzer") for $runs runs"
    if ! (cd "$work" && "$OLDPWD/$fuzzer" -runs="$runs" -seed=1 -max_len=65536 corpus seeds >"$work/log" 2>&1); then
      tail -n 60 "$work/log"
      echo "fuzzer $(basename "$fuzzer") failed"
      return 1
    fi
    tail -n 1 "$work/log"
    rm -rf "$work"
  done
}
