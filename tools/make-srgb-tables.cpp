// Writes src/import/SrgbTables.h: the linear light of each 8-bit sRGB code and
// of each point halfway between two codes, as exact hexadecimal literals.
// They are tables so that the programs link no maths library for them.
//
//   make-srgb-tables > src/import/SrgbTables.h
#include <cstdio>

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
        "// Linear light of the sRGB codes, written by tools/make-srgb-tables.cpp from\n"
        "// tools/SrgbDecode.h; the tests check every value against it. Do not edit.\n"
        "#pragma once\n\n#include <array>\n\nnamespace pixmar::imports {\n\n"
        "// Kept as the tool writes it, four values a line.\n// clang-format off\n\n"
        "// [i]: code i.\n");
    table("SrgbLinear", 256, pixmar::tools::srgbCode);
    std::printf("// [i]: the point halfway between codes i and i + 1.\n");
    table("SrgbBoundaries", 255, pixmar::tools::srgbHalfway);
    std::printf("\n// clang-format on\n\n}  // namespace pixmar::imports\n");
}
