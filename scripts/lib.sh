# Shared by scripts/test, scripts/demo and scripts/bench: the Debian packages the
# project needs, installed when missing, and the build into build/.

# gettext's msgfmt compiles the catalogues of the player's languages (po/).
BUILD_PACKAGES=(cmake g++ make pkg-config libcurl4-openssl-dev libminizip-dev zlib1g-dev
  libbz2-dev libisal-dev libssl-dev libcpp-httplib-dev libgtest-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libexpat1-dev libatspi2.0-dev gettext)
# xvfb-run needs xauth, which is only recommended; the fonts draw the Chinese texts;
# nginx and curl serve and probe the field servers of tests/field/server_matrix;
# gio starts the desktop shortcut as a desktop would, and mingw-w64 makes a
# launcher with an icon compiled in for it. dbus-run-session and at-spi2-core
# give the accessibility test its session and accessibility buses. The zip
# writers make the extraction tests' archives, and bsdtar unpacks them for
# comparison. CPack finds the package's dependencies with file and dpkg-shlibdeps.
# The language tests make en_US.UTF-8 and zh_CN.UTF-8 from the locales package's
# sources with localedef. wine runs the launcher of the tests of playing.
TEST_PACKAGES=(osslsigncode xvfb xauth xdotool fonts-wqy-microhei libglib2.0-bin libarchive-tools zip
  gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  p7zip-full python3 golang-go dpkg-dev file nginx-light curl openssl dbus-daemon at-spi2-core locales
  wine wine64)
# scripts/package: the Debian package, its dependencies and build flags, and its check.
PACKAGE_PACKAGES=(dpkg-dev file lintian)
# scripts/screenshot: the pictures of the window for the README; locales holds the
# sources of the English locale it makes when the machine lacks it.
SCREENSHOT_PACKAGES=(xvfb xauth xdotool imagemagick fonts-wqy-microhei locales)
# scripts/make-artwork: draws the skin (the PNGs are committed).
ARTWORK_PACKAGES=(python3 python3-pil fonts-wqy-microhei fonts-dejavu-core)
# scripts/demo: the demo publisher's certificates and signatures; the fonts draw
# the window's Chinese texts; mingw-w64 compiles the demo game's launcher and
# wine runs it (wine64 alone, see WIN_PACKAGES: `wine` puts it on PATH).
DEMO_PACKAGES=(openssl osslsigncode fonts-wqy-microhei gcc-mingw-w64-x86-64-posix wine wine64)
# aria2 and axel are the many-connection tools scripts/bench links compares with;
# scripts/bench ready signs its game's launcher and manifest as a publisher does.
BENCH_PACKAGES=(curl nginx-light time libarchive-tools unzip aria2 axel python3 openssl osslsigncode iproute2)

# make_code_signer DIR NAME: a publisher of its own in DIR (made whole or not
# at all, mode 700): a CA "NAME CA" (ca.crt, ca.key) and a code-signing
# certificate "NAME Publisher" issued by it (publisher.crt, publisher.key).
make_code_signer() {
  local dir=$1 name=$2 work
  work=$(mktemp -d "$dir.XXXXXX")
  (
    cd "$work" && umask 077 &&
      openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
        -subj "/CN=$name CA" -keyout ca.key -out ca.crt \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" &&
      openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
        -subj "/CN=$name Publisher" -keyout publisher.key -out publisher.csr &&
      printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
        "extendedKeyUsage=codeSigning" "subjectKeyIdentifier=hash" \
        "authorityKeyIdentifier=keyid:always" >publisher.ext &&
      openssl x509 -req -in publisher.csr -CA ca.crt -CAkey ca.key -set_serial 2 -days 3650 \
        -extfile publisher.ext -out publisher.crt
  ) >"$work.log" 2>&1 || { cat "$work.log" >&2; rm -rf "$work" "$work.log"; return 1; }
  rm -f "$work.log"
  rm -rf "$dir"
  mv "$work" "$dir"
}

# sign_program SIGNER IN OUT: IN signed by the publisher make_code_signer made
# in SIGNER, and proof that the downloader (build/) trusts the signature.
sign_program() {
  local log
  log=$(mktemp)
  osslsigncode sign -h sha256 -n "Orvane2" -certs "$1/publisher.crt" -key "$1/publisher.key" \
    -in "$2" -out "$3" >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; return 1; }
  rm -f "$log"
  ORVANE_TRUSTED_CERTS=$1/publisher.crt build/orvane-make-demo-game check "$3" ||
    { echo "the downloader does not trust the signature on $3" >&2; return 1; }
}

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

# The Windows build: the cross compilers (their -posix variants: the default
# -win32 ones have no std::mutex), zlib for them, Wine for the 64-bit build's
# tests, and what unpacks and builds Debian's source packages for the
# libraries Debian has no mingw package of (scripts/win-deps). Never wine32:
# these machines cannot run 32-bit x86 code, and it would make `wine` pick the
# 32-bit loader and upgrade many system packages.
WIN_PACKAGES=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
  dpkg-dev xz-utils cmake make fonts-wqy-microhei)
WIN_ARCHES=(i686 x86_64)
WIN_SOURCES=(curl minizip bzip2 expat googletest)
WIN_CACHE=${ORVANE_WIN_CACHE:-/var/cache/orvane-win}

# Runs the command, holding ORVANE_BUILD_LOCK when it names a lock file.
with_build_lock() {
  if [ -z "${ORVANE_BUILD_LOCK:-}" ]; then
    "$@"
    return
  fi
  (flock 9 && "$@") 9>>"$ORVANE_BUILD_LOCK"
}

# apt-get and apt-cache on a list of source packages of our own: the deb-src
# twins of the system's Debian entries, so the system's sources stay as they are.
win_apt() {
  local tool=$1
  shift
  "$tool" -o Dir::Etc::SourceList="$WIN_CACHE/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$WIN_CACHE/apt/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= \
    -o APT::Sandbox::User=root "$@"
}

# Writes the private source list and refreshes it once a day.
win_apt_update() {
  local apt=$WIN_CACHE/apt
  mkdir -p "$apt/lists/partial"
  if [ ! -s "$apt/sources.list" ] || [ -n "$(find "$apt/lists" -maxdepth 0 -mmin +1440)" ] ||
    ! ls "$apt/lists/"*Sources* >/dev/null 2>&1; then
    win_source_entries >"$apt/sources.list"
    win_apt apt-get update -q >/dev/null
    touch "$apt/lists"
  fi
}

# One-line deb-src entries for the system's entries signed by Debian's archive key.
win_source_entries() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'function flush() {
           if (types ~ /(^| )deb( |$)/ && keyring ~ /debian-archive-keyring/)
             print "deb-src [signed-by=" keyring "] " uris " " suites " " components
           types = uris = suites = components = keyring = ""
         }
         /^[[:space:]]*$/ { flush(); next }
         /^Types:/ { types = $0; sub(/^Types:[ ]*/, "", types) }
         /^URIs:/ { uris = $2 }
         /^Suites:/ { suites = $0; sub(/^Suites:[ ]*/, "", suites) }
         /^Components:/ { components = $0; sub(/^Components:[ ]*/, "", components) }
         /^Signed-By:/ { keyring = $2 }
         END { flush() }' "$file" |
      while read -r kind signed uri rest; do
        # A stanza may name several suites: one line each.
        local words=($rest) components=() suites=() word
        for word in "${words[@]}"; do
          case $word in main | contrib | non-free | non-free-firmware) components+=("$word") ;; *) suites+=("$word") ;; esac
        done
        for word in "${suites[@]}"; do echo "$kind $signed $uri $word ${components[*]}"; done
      done
  done
}

# The version apt-get source picks of a source package.
win_source_version() {
  win_apt apt-get -qq --print-uris source "$1" 2>/dev/null |
    awk -v name="$1" '$2 ~ "^" name "_.*\\.dsc$" { sub("^" name "_", "", $2); sub(/\.dsc$/, "", $2); print $2 }' | head -n 1
}

# The cache directory for the current scripts, toolchain and sources.
win_deps_dir() {
  local key
  key=$({
    declare -f win_deps_build win_fetch_source win_cmake win_build_curl win_build_minizip win_build_bzip2 \
      win_build_expat win_build_googletest
    cat cmake/mingw-*.cmake
    dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
      mingw-w64-common libz-mingw-w64-dev
    local source
    for source in "${WIN_SOURCES[@]}"; do echo "$source $(win_source_version "$source")"; done
  } | sha256sum | cut -c1-16)
  echo "$WIN_CACHE/$key"
}

# Builds every library for both architectures into the cache, unless it holds
# them already; prints the directory.
win_deps_build() {
  win_apt_update
  local dir
  dir=$(win_deps_dir)
  if [ ! -f "$dir/complete" ]; then
    rm -rf "$dir"
    local work=$dir.work
    rm -rf "$work"
    mkdir -p "$work"
    local source
    for source in "${WIN_SOURCES[@]}"; do
      (cd "$work" && win_fetch_source "$source") || { echo "apt-get source $source failed" >&2; return 1; }
    done
    local arch
    for arch in "${WIN_ARCHES[@]}"; do
      for source in "${WIN_SOURCES[@]}"; do
        echo "building $source for $arch" >&2
        with_build_lock "win_build_$source" "$work" "$dir/$arch" "$arch" >"$work/$source-$arch.log" 2>&1 ||
          { tail -n 40 "$work/$source-$arch.log" >&2; echo "building $source for $arch failed" >&2; return 1; }
      done
    done
    rm -rf "$work"
    touch "$dir/complete"
  fi
  echo "$dir"
}

# Fetches and unpacks a source package into the current folder: the version
# apt-get picks, or when a mirror lacks its files (a security update not yet
# mirrored), the newest other version the lists name.
win_fetch_source() {
  win_apt apt-get -q source "$1" >/dev/null 2>&1 && return 0
  local version
  for version in $(win_apt apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -rV); do
    rm -rf "./$1"[-_]*
    win_apt apt-get -q source "$1=$version" >/dev/null 2>&1 && return 0
  done
  return 1
}

# The unpacked source directory of a source package in WORK: the one with
# Debian's packaging in it, not a build directory beside it.
win_source_tree() {
  local debian
  debian=$(find "$1" -mindepth 2 -maxdepth 2 -type d -path "$1/$2-*/debian" | head -n 1)
  dirname "$debian"
}

# Each builder: WORK PREFIX ARCH. CMake projects go through our toolchain file.
win_cmake() {
  local src=$1 build=$2 prefix=$3 arch=$4
  shift 4
  cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$build" -j"$(nproc)"
  cmake --install "$build"
}

# Plain HTTP and HTTPS through Schannel, the system's TLS; no OpenSSL.
win_build_curl() {
  local src
  src=$(win_source_tree "$1" curl)
  win_cmake "$src" "$1/curl-$3" "$2" "$3" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DHTTP_ONLY=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_DISABLE_LDAP=ON -DUSE_LIBIDN2=OFF -DCURL_ZLIB=ON -DENABLE_UNICODE=ON -DCURL_STATICLIB=ON \
    -DENABLE_MANUAL=OFF -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none
}

# minizip as Debian ships it, with the Win32 wide-character file functions.
win_build_minizip() {
  local src cc=$3-w64-mingw32-gcc-posix
  src=$(win_source_tree "$1" minizip)
  local objects=() file
  mkdir -p "$1/minizip-$3" "$2/include/minizip" "$2/lib"
  for file in ioapi unzip zip iowin32; do
    "$cc" -O2 -DUNICODE -D_UNICODE -c "$src/$file.c" -o "$1/minizip-$3/$file.o"
    objects+=("$1/minizip-$3/$file.o")
  done
  "$3-w64-mingw32-ar" rcs "$2/lib/libminizip.a" "${objects[@]}"
  cp "$src"/{ioapi,unzip,zip,iowin32}.h "$2/include/minizip/"
}

win_build_bzip2() {
  local src cc=$3-w64-mingw32-gcc-posix
  src=$(win_source_tree "$1" bzip2)
  local objects=() file
  mkdir -p "$1/bzip2-$3" "$2/include" "$2/lib"
  # bzlib.h on Windows declares pointers for loading the DLL at run time, or
  # stdcall functions, and pulls in windows.h: a static library wants plain
  # functions, and its users no Windows macros.
  sed -i '0,/^#ifdef _WIN32$/s//#if 0/' "$src/bzlib.h"
  for file in blocksort huffman crctable randtable compress decompress bzlib; do
    "$cc" -O2 -c "$src/$file.c" -o "$1/bzip2-$3/$file.o"
    objects+=("$1/bzip2-$3/$file.o")
  done
  "$3-w64-mingw32-ar" rcs "$2/lib/libbz2.a" "${objects[@]}"
  cp "$src/bzlib.h" "$2/include/"
}

# The XML reader of Metalink documents, as on Linux; the library alone.
# Without document type support: the program refuses any document that
# declares a type, and Debian's security patches test XML_DTD for a value
# that upstream's CMake build does not give it.
win_build_expat() {
  local src
  src=$(win_source_tree "$1" expat)
  # Debian's tree is upstream's repository, the library in a folder of it.
  [ -f "$src/CMakeLists.txt" ] || src=$src/expat
  win_cmake "$src" "$1/expat-$3" "$2" "$3" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_DTD=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF
}

win_build_googletest() {
  local src
  src=$(win_source_tree "$1" googletest)
  win_cmake "$src" "$1/googletest-$3" "$2" "$3" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
}

# Configures (once) and builds the Windows program for ARCH (i686 or x86_64)
# into DIR, against the libraries of the dependency cache DEPS; with TESTS=ON
# the test programs too.
win_build() {
  local arch=$1 dir=$2 deps=$3 tests=$4
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-$arch.cmake" -DORVANE_WIN_DEPS="$deps/$arch" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING="$tests" >/dev/null
  with_build_lock cmake --build "$dir" -j"$(nproc)"
}

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

# Runs a Windows program under wine64 in the prefix of win_start_wine, with a
# home of its own, whose folders Wine links the prefix's Desktop and Documents
# to, so nothing lands in the real one.
win_run() {
  HOME=$WIN_HOME "$WINE" "$@"
}

# The Windows path of a Linux path (Wine's Z: drive), and back. An empty
# answer would quietly unset the setting it is handed to, so it fails loudly.
win_path() {
  win_translate_path -w "$1"
}
win_unix_path() {
  win_translate_path -u "$1"
}
win_translate_path() {
  local answer errors
  errors=$(mktemp)
  answer=$(win_run winepath "$1" "$2" 2>"$errors" | tr -d '\r')
  if [ -z "$answer" ]; then
    echo "winepath $1 $2 gave no path:" >&2
    cat "$errors" >&2
    rm -f "$errors"
    return 1
  fi
  rm -f "$errors"
  printf '%s\n' "$answer"
}

# Makes the prefix under ROOT once, with the Chinese faces the program names
# mapped to WenQuanYi Micro Hei, and keeps a wineserver running for it until
# win_stop_wine: each Wine program otherwise starts and stops one of its own.
win_start_wine() {
  local root=$1
  # No debug channels, UTF-8 arguments, and no menu entries or desktop files
  # for the shortcuts the programs make.
  export WINEPREFIX=$root/prefix WIN_HOME=$root/home WINEDEBUG=-all LC_ALL=C.UTF-8 \
    WINEDLLOVERRIDES=winemenubuilder.exe=d
  mkdir -p "$WIN_HOME"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # No Mono or Gecko installer: neither can be fetched, and the dialog
    # asking for them would wait for a click.
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" win_run wineboot -i >/dev/null 2>&1
    local face
    for face in SimSun 宋体 NSimSun "Microsoft YaHei" 微软雅黑 SimHei 黑体; do
      win_run reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v "$face" /t REG_SZ /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
    done
    # The server those calls started lingers for a few seconds, and a second
    # one refuses to start beside it.
    HOME=$WIN_HOME "$WINESERVER" -w
  fi
  HOME=$WIN_HOME "$WINESERVER" -p
}

# Waits for the server to be gone: a new one refuses to start beside it.
win_stop_wine() {
  if [ -n "${WINEPREFIX:-}" ]; then
    WINEPREFIX=$WINEPREFIX "$WINESERVER" -k 2>/dev/null || true
    WINEPREFIX=$WINEPREFIX "$WINESERVER" -w 2>/dev/null || true
  fi
}
