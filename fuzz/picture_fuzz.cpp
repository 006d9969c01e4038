// libFuzzer target: any bytes as the picture file, in both builds, with the
// options chosen by the first byte. A run must end (refused, converted or
// stopped at its first question) without a sanitizer report.
//
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DPIXMAR_FUZZ=ON -DPIXMAR_TESTS=OFF
//   cmake --build build-fuzz --target picture_fuzz && build-fuzz/fuzz/picture_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <string>

#include "run/Driver.h"
#include "support/TestPlatform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const Options[] = {"",    " /c /a", " /c",      " /s /c /a /t", " /g /p",
                                          " /4", " /1 /p", " /c /a-3", " /a /p",       " /2 /s"};
    const std::uint8_t choice = data[0];
    pixmar::testing::TestPlatform t;
    t.recordReads = false;
    t.disk["pic.bmp"].assign(data + 1, data + size);
    t.answerWith("12");
    const auto levels =
        choice & 0x80 ? pixmar::LevelSet::TwoLevelsAndPattern : pixmar::LevelSet::FourLevels;
    const int code = pixmar::runProgram(t.platform(), levels,
                                        std::string(" pic") + Options[(choice & 0x7F) % 10]);
    if (code != 0 && code != 1) __builtin_trap();
    return 0;
}
