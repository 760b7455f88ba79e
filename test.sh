#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: the normal build (warnings as errors, with the
# real-window test under Xvfb and the install and .deb test), then the unit and end-to-end
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the mixer against the
# game thread under ThreadSanitizer, then a short run of every fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
jobs=$(nproc)

scripts/setup.sh build -DCMAKE_BUILD_TYPE=Release -DTUVAK_WERROR=ON -DBUILD_TESTING=ON -DTUVAK_BUILD_BENCH=ON \
  -DTUVAK_WEB_TESTS=ON
# The browser page, for the tests labelled web.
scripts/build_web.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

scripts/setup.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTUVAK_WERROR=ON -DTUVAK_SANITIZE=ON \
  -DTUVAK_BUILD_BENCH=OFF -DBUILD_TESTING=ON
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE 'window|install'

# Only the threads test's program and the two libraries it links: about 30 s of compiling.
cmake -S . -B build-thread -DCMAKE_BUILD_TYPE=Debug -DTUVAK_WERROR=ON -DTUVAK_SANITIZE=thread \
  -DTUVAK_BUILD_BENCH=OFF -DTUVAK_BUILD_SERVER=OFF -DBUILD_TESTING=ON > /dev/null
cmake --build build-thread -j "$jobs" --target test_threads
ctest --test-dir build-thread --output-on-failure -R '^SoundThreads\.'

# About 12 s per target, under two minutes in all.
./fuzz.sh 12
