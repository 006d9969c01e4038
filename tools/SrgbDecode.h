// The sRGB transfer function, coded value (0..1) to linear light, as the fit
// of imported pictures uses it. Its values are kept as tables in
// src/import/SrgbTables.h, which tools/make-srgb-tables.cpp writes from this
// definition and the tests compare with it, bit for bit.
#pragma once

#include <cmath>

namespace pixmar::tools {

inline double srgbDecode(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The coded values of the tables: code i, and the point halfway between codes
// i and i + 1.
inline double srgbCode(int i) { return static_cast<double>(i) / 255.0; }
inline double srgbHalfway(int i) { return (static_cast<double>(i) + 0.5) / 255.0; }

}  // namespace pixmar::tools
