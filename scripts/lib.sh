# Shared by scripts/test, scripts/demo and scripts/bench: the Debian packages the
# project needs, installed when missing, and the build into build/.

BUILD_PACKAGES=(cmake g++ make pkg-config libcurl4-openssl-dev libminizip-dev zlib1g-dev
  libssl-dev libcpp-httplib-dev libgtest-dev)
TEST_PACKAGES=()
BENCH_PACKAGES=(curl nginx-light time)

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
