#!/usr/bin/env bash
# Builds both programs and converts the sample picture, on a fresh Debian 12 machine.
# The result is build/demo/sample.gfx (four levels) and build/demo/mono.gfx (two levels).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j"$(nproc)"
mkdir -p build/demo
cp samples/sample.bmp build/demo/sample.bmp
cp samples/sample.bmp build/demo/mono.bmp
cd build/demo
../pixmar sample /c /a </dev/null
../pixmar-mono mono /c /a </dev/null
ls -l sample.gfx mono.gfx
