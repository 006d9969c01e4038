#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer, with
# warnings as errors, and runs every test. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
cmake -S . -B build-test -DPIXMAR_SANITIZE=ON -DPIXMAR_WERROR=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-test -j"$(nproc)"
# The conversion core must stay free of system and library headers.
if grep -rnE '#include <(unistd|termios|fcntl|poll|signal|SDL|sys/)' src/run src/bmp src/preview src/grob; then
  echo "A system header is included outside src/platform." >&2
  exit 1
fi
cd build-test
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --no-tests=error -j"$(nproc)"
# Every fuzz target for a bounded time, from the corpus in the repository.
cd .. && scripts/fuzz.sh
