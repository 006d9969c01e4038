#!/usr/bin/env bash
# Builds both programs and converts the two samples, on a fresh Debian 12 machine.
# The results, in build/demo/:
#   sample.gfx and mono.gfx          samples/sample.bmp, a classic BMP, by its thresholds
#                                    (/c /a), in four levels and in two
#   photo.gfx and monophoto.gfx      samples/photo.jpg dithered (/d), in four levels and in
#                                    two, each with the GROB as a picture beside it (/v):
#                                    photo.gfx.png and monophoto.gfx.png
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j"$(nproc)"
mkdir -p build/demo
cp samples/sample.bmp build/demo/sample.bmp
cp samples/sample.bmp build/demo/mono.bmp
cp samples/photo.jpg build/demo/photo.jpg
cp samples/photo.jpg build/demo/monophoto.jpg
cd build/demo
../pixmar sample /c /a </dev/null
../pixmar-mono mono /c /a </dev/null
../pixmar photo.jpg /d /v </dev/null
../pixmar-mono monophoto.jpg /d /v </dev/null
ls -l sample.gfx mono.gfx photo.gfx photo.gfx.png monophoto.gfx monophoto.gfx.png
