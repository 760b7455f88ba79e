#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, when any is missing,
# then configures and builds the given build folder (clang too for -DTUVAK_FUZZ=ON).
#   scripts/setup.sh BUILD_DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libsdl2-dev googletest libgtest-dev libgmock-dev
          libbenchmark-dev xvfb xauth xdotool imagemagick x11-utils)
# The fuzz build needs clang and the runtime that holds libFuzzer.
for arg in "$@"; do
  [ "$arg" = -DTUVAK_FUZZ=ON ] && packages+=(clang libclang-rt-dev)
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y "${missing[@]}"
fi

build_dir=$1
shift
cmake -S . -B "$build_dir" "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
