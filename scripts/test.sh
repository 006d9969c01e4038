#!/usr/bin/env bash
# Runs every test, as CI does. Installs what is missing first, then:
#  - checks the layout of the source tree and the house style of every C++ file;
#  - builds everything under AddressSanitizer and UndefinedBehaviorSanitizer,
#    with warnings as errors, and runs every test;
#  - builds the Release configuration as the Debian package is built (the C++
#    runtime linked into the programs and into the modules they load) and runs
#    the tests again on it: the golden files, the modules, the installed tree
#    and the package among them;
#  - builds the browser page and tests it in headless Chromium;
#  - builds pixmar.html (scripts/build-web.sh) and runs its browser tests
#    (tests/web/run.sh);
#  - fuzzes every fuzz target for a bounded time, from the corpus in the
#    repository (scripts/fuzz.sh).
#
#   PIXMAR_JOBS=N scripts/test.sh     N compile and test jobs (default: one a core)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${PIXMAR_JOBS:-$(nproc)}
scripts/install-deps.sh --tests
# The core includes only the standard library and itself; no include cycle between folders.
scripts/check-layout.sh
# .clang-format on every C++ file of the tree: `clang-format -i` the files it names.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "Format: every C++ file of the tree is in the house style."

# The corpora of the fuzz targets and the inputs of fuzz/regressions/ are run
# through the targets once, under both sanitizers, at libFuzzer's start in
# scripts/fuzz.sh below: their FuzzReplay tests are left out here.
cmake -S . -B build-test -DPIXMAR_SANITIZE=ON -DPIXMAR_WERROR=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-test -j"$jobs"
(cd build-test &&
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --no-tests=error -j"$jobs" -E '^FuzzReplay\.')

# What users install: the package's build type, whose programs and modules
# carry their own libstdc++ while the tests that load the modules use the
# system's. The fuzz harness's tests are for the test build alone.
cmake -S . -B build-test-release -DCMAKE_BUILD_TYPE=Release -DPIXMAR_WERROR=ON \
  -DPIXMAR_BENCHMARKS=OFF
cmake --build build-test-release -j"$jobs"
(cd build-test-release &&
  ctest --output-on-failure --no-tests=error -j"$jobs" -E '^(FuzzReplay|FuzzCase)\.')

# The browser: both programs as WebAssembly modules in build-web/pixmar.html,
# tested in headless Chromium against the native programs of the Release build.
PIXMAR_JOBS="$jobs" scripts/build-web.sh build-web
tests/web/run.sh build-web/pixmar.html build-test-release
# The installation and the package again, with the page in them; then the
# Release tree as it was configured above.
cmake -S . -B build-test-release -DPIXMAR_WEB_PAGE="$PWD/build-web/pixmar.html" >/dev/null
(cd build-test-release && ctest --output-on-failure --no-tests=error -R '^Install\.')
cmake -S . -B build-test-release -DPIXMAR_WEB_PAGE= >/dev/null

# Every fuzz target for a bounded time, from the corpus in the repository.
FUZZ_JOBS="$jobs" scripts/fuzz.sh
