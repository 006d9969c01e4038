// Integer widths are part of the behaviour: values are signed 16-bit or 32-bit
// and their arithmetic wraps. The arithmetic is done in a wider type and brought
// back with these helpers, at the very spot where the wrap happens, so the wrap
// is visible and free of undefined behaviour (C++20 defines the narrowing
// conversion as modular).
#pragma once

#include <cstdint>

namespace pixmar {

constexpr std::int16_t wrap16(std::int64_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
}
constexpr std::int32_t wrap32(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFF));
}

// Division as the program does it: truncated toward zero, 0 for a division by
// zero, and the quotient made non-negative where the caller asks for it.
constexpr std::int64_t truncatingDivide(std::int64_t a, std::int64_t b) {
    return b == 0 ? 0 : a / b;
}
constexpr std::int64_t nonNegativeQuotient(std::int64_t a, std::int64_t b) {
    std::int64_t q = truncatingDivide(a, b);
    return q < 0 ? -q : q;
}

}  // namespace pixmar
