// The open picture's bytes by absolute position, as readHeaderByte gives them
// (a position at or past the end reads 0), without a call per byte: the scan
// fetches one byte per step, hundreds of thousands of times.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Services.h"

namespace pixmar {

class PictureBytes {
public:
    explicit PictureBytes(const platform::Files& files) : bytes_(files.contents()) {}

    std::uint8_t at(std::uint32_t position) const {
        return position < bytes_.size() ? bytes_[position] : 0;
    }

    // The bytes at `low` to `high`, when they all lie in the file.
    std::span<const std::uint8_t> within(std::int64_t low, std::int64_t high) const {
        if (low < 0 || high < low || high >= static_cast<std::int64_t>(bytes_.size())) return {};
        return bytes_.subspan(static_cast<std::size_t>(low),
                              static_cast<std::size_t>(high - low + 1));
    }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace pixmar
