#!/usr/bin/env bash
# Builds pixmar in the browser: both programs as WebAssembly modules and the
# one page that holds them, build-web/pixmar.html. Installs what is missing
# first (Debian 12's emscripten, and chromium and npm for the browser tests).
#   scripts/build-web.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-web}"

scripts/install-deps.sh --web

# Emscripten's optimizer runs acorn under Node, from Debian's node-acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPIXMAR_TESTS=OFF \
  -DPIXMAR_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"${PIXMAR_JOBS:-$(nproc)}"
ls -l "$build/pixmar.html"
