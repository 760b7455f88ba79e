#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the browser page into BUILD_DIR/web (index.html, tuvak.js, tuvak.wasm, tuvak.data,
# loader.js, the manifest, icons and the service worker sw.js, each text and binary file with
# a .gz beside it for servers that send it compressed)
# with Debian's emscripten, installing it when missing. The data files come from the
# builder of the native build in BUILD_DIR, built here first.
#   scripts/build_web.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(mkdir -p "$1" && cd "$1" && pwd)

if ! dpkg-query -W -f='${Status}' emscripten 2>/dev/null | grep -q 'install ok installed'; then
  echo "Installing: emscripten"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y emscripten
fi
# Debian's emscripten finds its JavaScript modules here.
export NODE_PATH=/usr/share/nodejs
# Debian ships emscripten's system libraries built; a cache of our own is filled only when
# they are missing, and kept under the build folder for the next run.
[ -d /usr/share/emscripten/cache/sysroot ] || export EM_CACHE="$build_dir/emscripten-cache"

# The builder is brought up to date first: the page's data and icons come from it.
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --target tuvak_builder -j "$(nproc)"
emcmake cmake -S . -B "$build_dir/web-cmake" -DCMAKE_BUILD_TYPE=Release \
  -DTUVAK_WEB_BUILDER="$build_dir/tools/tuvak_builder" -DTUVAK_WEB_DIR="$build_dir/web" >/dev/null
cmake --build "$build_dir/web-cmake" -j "$(nproc)"
