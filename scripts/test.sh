#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer, with
# warnings as errors, and runs every test. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
# The core includes only the standard library and itself; no include cycle between folders.
scripts/check-layout.sh
cmake -S . -B build-test -DPIXMAR_SANITIZE=ON -DPIXMAR_WERROR=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-test -j"$(nproc)"
cd build-test
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --no-tests=error -j"$(nproc)"
# Every fuzz target for a bounded time, from the corpus in the repository.
cd .. && scripts/fuzz.sh
