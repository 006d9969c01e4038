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

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace pixmar
