// Writes src/import/SrgbTables.h: the linear light of each 8-bit sRGB code and
// of each point halfway between two codes, as exact hexadecimal literals, and
// the code of linear light in one lookup: for each of 4,096 equal steps of
// linear light, the code of the step's start. They are tables so that the
// programs link no maths library for them.
//
//   make-srgb-tables > src/import/SrgbTables.h
#include <cstdio>
#include <cstdlib>

#include "SrgbDecode.h"

namespace {
void table(const char* name, int size, double (*code)(int)) {
    std::printf("inline constexpr std::array<double, %d> %s = {\n", size, name);
    for (int i = 0; i < size; ++i)
        std::printf("%s%a,%s", i % 4 == 0 ? "    " : " ", pixmar::tools::srgbDecode(code(i)),
                    i % 4 == 3 || i == size - 1 ? "\n" : "");
    std::printf("};\n");
}
}  // namespace

int main() {
    std::printf(
        "// Linear light of the sRGB codes and the code of linear light, written by\n"
        "// tools/make-srgb-tables.cpp from tools/SrgbDecode.h; the tests check every\n"
        "// value against it. Do not edit.\n"
        "#pragma once\n\n#include <array>\n\nnamespace pixmar::imports {\n\n"
        "// Kept as the tool writes it, four values a line.\n// clang-format off\n\n"
        "// [i]: code i.\n");
    table("SrgbLinear", 256, pixmar::tools::srgbCode);
    std::printf("// [i]: the point halfway between codes i and i + 1.\n");
    table("SrgbBoundaries", 255, pixmar::tools::srgbHalfway);

    // Step i covers [i / 4096, (i + 1) / 4096); the boundaries are further
    // apart than a step (1 / (255 x 12.92) at the least), so that the code of
    // any light in a step is the step's code, or the next one past the one
    // boundary the step may hold.
    constexpr int Steps = 4096;
    std::printf("// [i]: the code of linear light i / %d: the boundaries at or below it.\n", Steps);
    std::printf("inline constexpr int SrgbCodeSteps = %d;\n", Steps);
    std::printf("inline constexpr std::array<unsigned char, %d> SrgbCodeOfStep = {\n", Steps);
    int code = 0;
    for (int i = 0; i < Steps; ++i) {
        const double start = static_cast<double>(i) / Steps,
                     end = static_cast<double>(i + 1) / Steps;
        while (code < 255 && pixmar::tools::srgbDecode(pixmar::tools::srgbHalfway(code)) <= start)
            ++code;
        int inside = 0;
        for (int k = code; k < 255; ++k)
            if (pixmar::tools::srgbDecode(pixmar::tools::srgbHalfway(k)) < end) ++inside;
        if (inside > 1) {
            std::fprintf(stderr, "make-srgb-tables: step %d holds %d boundaries\n", i, inside);
            return EXIT_FAILURE;
        }
        std::printf("%s%d,%s", i % 16 == 0 ? "    " : " ", code, i % 16 == 15 ? "\n" : "");
    }
    std::printf("};\n");
    std::printf("\n// clang-format on\n\n}  // namespace pixmar::imports\n");
}
