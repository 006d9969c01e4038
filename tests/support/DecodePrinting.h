// Readable test failures for the import's outcomes.
#pragma once

#include <ostream>

#include "import/DecodeFailure.h"

namespace pixmar::imports {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
inline void PrintTo(DecodeProblem problem, std::ostream* out) {
    // Indexed by the enumerator's numeric value, so the names must keep the enum's order: value 3
    // prints "Truncated". A new enumerator needs its name at the same position, since a value of
    // 15 or more would read past the array.
    static const char* const Names[] = {"None",
                                        "UnknownFormat",
                                        "NoDecoder",
                                        "Truncated",
                                        "Corrupt",
                                        "TooLarge",
                                        "NoPixels",
                                        "UnsupportedHeader",
                                        "UnsupportedDepth",
                                        "UnsupportedCompression",
                                        "UnsupportedMaxValue",
                                        "CompressedDataCorrupt",
                                        "TooManyScans",
                                        "UnsupportedPrecision",
                                        "UnsupportedProcess"};
    *out << Names[static_cast<int>(problem)];
}

// Puts the two details after the problem's name, so Truncated with 12 and 40 reads "Truncated(12,
// 40)".
inline void PrintTo(const DecodeFailure& failure, std::ostream* out) {
    PrintTo(failure.problem, out);
    *out << "(" << failure.first << ", " << failure.second << ")";
}

}  // namespace pixmar::imports
