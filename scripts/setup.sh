#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build, the game and the tests need, when any is missing,
# then configures and builds the given build folder (clang too for -DTUVAK_FUZZ=ON). With
# -DBUILD_TESTING=OFF only the game's own packages, and only the builder, the game and the
# files an install takes are built (and the world table's server, tuvak-scores, with
# -DTUVAK_BUILD_SERVER=ON).
#   scripts/setup.sh BUILD_DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."

# cpp-httplib (with OpenSSL) sends runs to a score service.
packages=(cmake g++ make pkg-config libsdl2-dev zlib1g-dev libcpp-httplib-dev)
testing=1
bench=1
server=
for arg in "$@"; do
  # The fuzz build needs clang and the runtime that holds libFuzzer.
  [ "$arg" = -DTUVAK_FUZZ=ON ] && packages+=(clang libclang-rt-dev)
  [ "$arg" = -DBUILD_TESTING=OFF ] && testing=0
  [ "$arg" = -DTUVAK_BUILD_BENCH=OFF ] && bench=0
  [ "$arg" = -DTUVAK_BUILD_SERVER=ON ] && server=1
  [ "$arg" = -DTUVAK_BUILD_SERVER=OFF ] && server=0
done
# The server comes with the tests unless asked otherwise; its tests start a PostgreSQL.
[ -z "$server" ] && server=$testing
# nginx: the tests start the proxy configuration that fronts the server.
[ "$server" -eq 1 ] && packages+=(nlohmann-json3-dev libsqlite3-dev libpqxx-dev libssl-dev postgresql openssl nginx)
# The tests run the game in Xvfb, look at pictures, and install and validate the package.
[ "$testing" -eq 1 ] && packages+=(googletest libgtest-dev libgmock-dev xvfb xauth xdotool imagemagick
                                    x11-utils openbox python3 desktop-file-utils appstream man-db dpkg-dev
                                    lintian debhelper fakeroot git)
# The browser page is built and played in headless chromium through Selenium.
[ "$testing" -eq 1 ] && packages+=(emscripten chromium chromium-driver python3-selenium)
[ "$bench" -eq 1 ] && packages+=(libbenchmark-dev)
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
if [ "$testing" -eq 1 ]; then
  cmake --build "$build_dir" -j "$(nproc)"
elif [ "$server" -eq 1 ]; then
  cmake --build "$build_dir" -j "$(nproc)" --target tuvak tuvak-scores
else
  # The game, and what `cmake --install` and CPack take from the build.
  cmake --build "$build_dir" -j "$(nproc)" --target tuvak install_files
fi
