#!/usr/bin/env bash
# Set-up, build, play and test on Debian 12.
#   scripts/dreadhouse.sh play [game options]   install what is missing, build, start the game
#   scripts/dreadhouse.sh run [run options]     the same build, headless runner (docs/automation.md)
#   scripts/dreadhouse.sh test                  install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libgl1-mesa-dri libegl1 libepoxy-dev libstb-dev libbullet-dev libopenal-dev
  libglm-dev nlohmann-json3-dev libcli11-dev libgtest-dev libbenchmark-dev libtinygltf-dev
  fonts-dejavu-core sox xvfb xauth clang
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

cmd=${1:-play}
[ $# -gt 0 ] && shift
case "$cmd" in
  play|run)
    install_missing
    # The player's build: the pointer is held for mouse look. Development conveniences (a free
    # pointer, diagnostics, the debug panel) are --development true, or a DH_DEVELOPMENT build.
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDH_DEVELOPMENT=OFF -DDH_BUILD_TESTS=OFF -DDH_BUILD_BENCH=OFF
    if [ "$cmd" = run ]; then exec ./build/dreadhouse run "$@"; fi
    exec ./build/dreadhouse "$@"
    ;;
  test)
    install_missing
    build build-test -DCMAKE_BUILD_TYPE=Debug -DDH_SANITIZE=ON -DDH_BUILD_TESTS=ON -DDH_BUILD_BENCH=ON
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 MESA_SHADER_CACHE_DISABLE=true
    ctest --test-dir build-test --output-on-failure -j "$(nproc)" "$@"
    # Each fuzz target for a few seconds (docs/fuzzing.md); needs clang.
    if [ $# -eq 0 ] && command -v clang++ >/dev/null; then
      build build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
        -DDH_SANITIZE=ON -DDH_FUZZ=ON -DDH_BUILD_TESTS=OFF -DDH_BUILD_BENCH=OFF
      ctest --test-dir build-fuzz --output-on-failure -L fuzz -j "$(nproc)"
    fi
    ;;
  *)
    echo "usage: $0 play|run|test" >&2
    exit 2
    ;;
esac
