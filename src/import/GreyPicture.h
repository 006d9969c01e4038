// A decoded picture as the import works on it: one grey byte per pixel, top
// row first, and the rules every decoder follows to get there. Everything here
// is inline, so that the decoder module (src/backends/codecs) shares it
// without linking the core.
//
// Grey is the luma of the coded (not linearised) values with the Rec. 601
// weights, 0.299 R + 0.587 G + 0.114 B, rounded, as netpbm's ppmtopgm does. A
// pixel with alpha is first laid on white, channel by channel, in coded
// values. Samples wider than 8 bits are first brought to 8 bits, rounded.
#pragma once

#include <cstdint>
#include <vector>

#include "import/DecodeFailure.h"

namespace pixmar::imports {

struct GreyPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> grey;  // width * height bytes, top row first

    std::uint8_t at(std::int32_t x, std::int32_t y) const {
        return grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
    }
    bool consistent() const {
        return width > 0 && height > 0 &&
               grey.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
};

struct DecodeOutcome {
    GreyPicture picture;
    DecodeFailure failure;

    bool ok() const { return !failure.failed(); }
    static DecodeOutcome refused(DecodeProblem problem, std::int64_t first = 0,
                                 std::int64_t second = 0) {
        DecodeOutcome outcome;
        outcome.failure = {problem, first, second};
        return outcome;
    }
};

// (299 R + 587 G + 114 B) / 1000, rounded half up; at most 255 for 8-bit inputs.
inline constexpr std::uint8_t lumaOf(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return static_cast<std::uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

// One coded channel laid on a ground of `ground` (255 white, 0 black) with an
// alpha of 0 (transparent) to 255. The ground is white but for "/i", which
// lays transparency on black and then inverts: the picture's own colours are
// inverted, and what is transparent comes out white all the same.
inline constexpr std::uint32_t onGround(std::uint32_t channel, std::uint32_t alpha,
                                        std::uint32_t ground) {
    return (channel * alpha + ground * (255 - alpha) + 127) / 255;
}
inline constexpr std::uint32_t onWhite(std::uint32_t channel, std::uint32_t alpha) {
    return onGround(channel, alpha, 255);
}

inline constexpr std::uint8_t greyOnGround(std::uint32_t red, std::uint32_t green,
                                           std::uint32_t blue, std::uint32_t alpha,
                                           std::uint32_t ground) {
    return lumaOf(onGround(red, alpha, ground), onGround(green, alpha, ground),
                  onGround(blue, alpha, ground));
}
inline constexpr std::uint8_t greyOnWhite(std::uint32_t red, std::uint32_t green,
                                          std::uint32_t blue, std::uint32_t alpha) {
    return greyOnGround(red, green, blue, alpha, 255);
}

// A sample of 0..maxValue brought to 0..255, rounded; samples above the
// maximum count as the maximum. maxValue >= 1.
inline constexpr std::uint32_t toEightBits(std::uint32_t sample, std::uint32_t maxValue) {
    if (sample > maxValue) sample = maxValue;
    return static_cast<std::uint32_t>((std::uint64_t{sample} * 255 + maxValue / 2) / maxValue);
}

// The limits of a decode, checked on the header's dimensions before anything
// large is allocated: at most 100 million pixels, and at most 64 MiB held by
// the decode (the grey picture and whatever buffers the decoder needs).
inline constexpr std::uint64_t MaxPicturePixels = 100'000'000;
inline constexpr std::uint64_t MaxDecodeBytes = std::uint64_t{64} << 20;

// `bytesPerPixel` bytes for each of width x height pixels, saturated far
// above the limits so that it never wraps.
inline constexpr std::uint64_t decodeBytes(std::uint64_t width, std::uint64_t height,
                                           std::uint64_t bytesPerPixel) {
    constexpr std::uint64_t Ceiling = std::uint64_t{1} << 62;
    if (width == 0 || height == 0) return 0;
    if (width > Ceiling / height) return Ceiling;
    const std::uint64_t pixels = width * height;
    if (bytesPerPixel != 0 && pixels > Ceiling / bytesPerPixel) return Ceiling;
    return pixels * bytesPerPixel;
}

// No problem when a width x height picture whose decode holds `bytes` bytes
// may be decoded; NoPixels or TooLarge (naming the dimensions) otherwise.
inline constexpr DecodeFailure sizeProblem(std::uint64_t width, std::uint64_t height,
                                           std::uint64_t bytes) {
    constexpr std::uint64_t Shown = std::uint64_t{1} << 62;  // every value a header can hold
    const auto w = static_cast<std::int64_t>(width < Shown ? width : Shown);
    const auto h = static_cast<std::int64_t>(height < Shown ? height : Shown);
    if (width == 0 || height == 0) return {DecodeProblem::NoPixels, w, h};
    // Each factor is at most 10^8 when the product is formed: no wrap.
    const bool tooLarge = width > MaxPicturePixels || height > MaxPicturePixels ||
                          width * height > MaxPicturePixels || bytes > MaxDecodeBytes;
    if (tooLarge) return {DecodeProblem::TooLarge, w, h};
    return {};
}

// A picture filled with white, once sizeProblem has said yes.
inline GreyPicture whitePicture(std::int32_t width, std::int32_t height,
                                std::uint8_t ground = 255) {
    GreyPicture picture;
    picture.width = width;
    picture.height = height;
    picture.grey.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), ground);
    return picture;
}

}  // namespace pixmar::imports
