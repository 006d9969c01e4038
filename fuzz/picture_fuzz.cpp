// libFuzzer target: whole runs of both programs on the in-memory platform, with
// the picture, the options after its name, the answers to the questions and a
// key pressed during the passes all taken from the input. The input's layout is
// described in tests/support/FuzzCase.h; its first bytes choose the build, the
// options, the answers and the key, the rest is the picture or what a small
// valid picture is filled from.
//
// A run must end without a sanitizer report and keep the rules of a sound run
// (FuzzCase.h): any broken rule is printed and stops the fuzzer as a crash.
//
//   scripts/fuzz.sh                 builds the fuzz targets and runs each one briefly
//   build-fuzz/fuzz/picture_fuzz -dict=fuzz/picture_fuzz.dict CORPUS_DIR fuzz/corpus/picture_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "support/FuzzCase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto c = pixmar::testing::decodeFuzzCase(std::span<const std::uint8_t>(data, size));
    // A picture that declares many pixels: a long scan, left out (-1: not kept in the corpus).
    if (!pixmar::testing::declaresSmallPicture(c)) return -1;
    const auto outcome = pixmar::testing::runFuzzCase(c);
    if (outcome.brokenRule) {
        std::fprintf(stderr, "Broken rule: %s (exit code %d)\n", outcome.brokenRule->c_str(),
                     outcome.exitCode);
        for (const auto& e : outcome.errors) std::fprintf(stderr, "Message: %s\n", e.c_str());
        __builtin_trap();
    }
    return 0;
}
