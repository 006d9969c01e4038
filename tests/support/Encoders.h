// Encoders for the tests' pictures, through the formats' own libraries
// (libpng, libjpeg-turbo, giflib, libwebp): small pictures of every variant
// the import reads, made in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "support/BmpLayouts.h"

namespace pixmar::testing {

using Bytes = std::vector<std::uint8_t>;

// A picture as one colour per pixel, (x, y) with y from the top row.
struct ColourPicture {
    int width = 0, height = 0;
    std::function<Rgba(int, int)> colour;
};

ColourPicture colourPictureOf(const IndexedPicture& p);

struct PngSettings {
    int colourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
    int bitDepth = 8;
    bool interlaced = false;
    // Grey and RGB: palette entry 0's colour is the tRNS colour. Palette: the
    // entries' alphas go into tRNS.
    bool transparency = false;
    // 16-bit grey only: the samples themselves, in place of the palette's.
    std::function<std::uint16_t(int, int)> grey16 = {};
};
// Grey types take the red channel, scaled to the bit depth; 16-bit samples
// are the 8-bit ones times 257. Palette types take the picture's palette.
Bytes encodePng(const IndexedPicture& p, const PngSettings& settings);

struct JpegSettings {
    enum Space { Grey, YCbCr, Rgb, AdobeCmyk } space = YCbCr;
    bool progressive = false;
    int quality = 95;
    std::vector<std::uint8_t> exif = {};  // an APP1 payload, "Exif\0\0" and TIFF, when not empty
};
// CMYK takes the ink of each channel as 255 - colour, no black ink, stored
// inverted as Adobe's files are.
Bytes encodeJpeg(const ColourPicture& p, const JpegSettings& settings);

struct GifFrame {
    int left = 0, top = 0;
    IndexedPicture picture = {};  // at most 256 colours, the frame's local palette
    int transparentIndex = -1;
    bool interlaced = false;
};
// The first frame's palette is also the global one.
Bytes encodeGif(int screenWidth, int screenHeight, const std::vector<GifFrame>& frames);

Bytes encodeWebp(const ColourPicture& p, bool lossless, bool alpha);
// Frames of the canvas's size, 100 ms each, lossless.
Bytes encodeAnimatedWebp(const std::vector<ColourPicture>& frames);

// An EXIF payload ("Exif\0\0", a little-endian TIFF) holding one orientation.
std::vector<std::uint8_t> exifOrientation(std::uint16_t orientation);

// The same PNG with other dimensions in its header (and the header's CRC made
// to match), its pixel data unchanged: a small file that claims a large picture.
Bytes withPngDimensions(Bytes png, std::uint32_t width, std::uint32_t height);

// A progressive JPEG whose last scan (a refinement of every coefficient, in
// libjpeg's own script) comes `times` times more before the end: each repeat
// is a few bytes of file and a pass over the whole picture.
Bytes withLastScanRepeated(const Bytes& progressiveJpeg, int times);

}  // namespace pixmar::testing
