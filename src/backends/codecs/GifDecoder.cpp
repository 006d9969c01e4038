// GIF through giflib: the first frame only, drawn on the logical screen (made
// large enough for it), with its transparent colour and whatever the frame
// leaves uncovered white. Interlaced frames are put back in row order.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "backends/codecs/LibraryCodecs.h"

namespace pixmar::codecs {

namespace {

using imports::DecodeProblem;

using GifInput = MemoryReader;

// A short count tells giflib that the read failed, while take sets ranOut, which problemOf later
// reads to choose between Truncated and Corrupt.
int readFromMemory(GifFileType* gif, GifByteType* out, int count) {
    auto* input = static_cast<GifInput*>(gif->UserData);
    return static_cast<int>(input->take(out, static_cast<std::size_t>(count < 0 ? 0 : count)));
}

// giflib's errors say little about the cause; a file that ran out is cut.
DecodeProblem problemOf(const GifInput& input) {
    return input.ranOut ? DecodeProblem::Truncated : DecodeProblem::Corrupt;
}

// The first frame of an opened file.
imports::LibraryDecodeResult firstFrame(GifFileType* gif, const GifInput& input,
                                        std::uint8_t ground) {
    imports::LibraryDecodeResult result;
    // Drops a partly drawn picture but leaves fileWidth and fileHeight, so a failure after the
    // header still reports the size.
    auto fail = [&](DecodeProblem problem) {
        result.picture = {};
        result.failure = {problem};
        return result;
    };
    int transparent = -1;
    // Walks the records up to the first image descriptor, leaving giflib placed at that frame's
    // pixel data. A file that ends before one has no pixels.
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return fail(problemOf(input));
        if (record == TERMINATE_RECORD_TYPE) return fail(DecodeProblem::NoPixels);
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return fail(problemOf(input));
            // Graphics control: flags, delay (2 bytes), transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
                transparent = (block[1] & 1) ? block[4] : -1;
            // The extension's remaining sub-blocks must be read to the null that ends them, or the
            // next record would be looked for inside the extension.
            while (block != nullptr)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return fail(problemOf(input));
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(problemOf(input));
        break;
    }

    const GifImageDesc& frame = gif->Image;
    // A frame's own colour map takes precedence over the screen's.
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr || colours->ColorCount <= 0 || frame.Left < 0 || frame.Top < 0 ||
        frame.Width < 0 || frame.Height < 0)
        return fail(DecodeProblem::Corrupt);
    // A screen 10 wide with a frame 5 wide at Left 8 gives max(10, 13) = 13. GIF stores these as
    // 16-bit values, so the sums fit an int.
    const auto width = static_cast<std::uint64_t>(std::max(gif->SWidth, frame.Left + frame.Width));
    const auto height =
        static_cast<std::uint64_t>(std::max(gif->SHeight, frame.Top + frame.Height));
    result.fileWidth = static_cast<std::int64_t>(width);
    result.fileHeight = static_cast<std::int64_t>(height);
    // Counts one byte per pixel plus the row buffer, and must come before both are allocated
    // below.
    result.failure = imports::sizeProblem(
        width, height,
        imports::decodeBytes(width, height, 1) + static_cast<std::uint64_t>(frame.Width));
    if (result.failure.failed()) return result;
    if (frame.Width == 0 || frame.Height == 0) return fail(DecodeProblem::NoPixels);

    std::uint8_t greys[256];
    // All 256 values get an entry, so a pixel byte can index the table unchecked. An index past
    // the colour map becomes black, unless it is the transparent one; entry 0 is then only a valid
    // place for the reference, as ColorCount is above 0.
    for (int i = 0; i < 256; ++i) {
        const bool known = i < colours->ColorCount && i != transparent;
        const GifColorType& c = colours->Colors[known ? i : 0];
        greys[i] = i == transparent ? ground : known ? imports::lumaOf(c.Red, c.Green, c.Blue) : 0;
    }
    result.picture = imports::whitePicture(static_cast<std::int32_t>(width),
                                           static_cast<std::int32_t>(height), ground);
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // Interlaced rows come every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    // For an interlaced frame of 10 rows the passes fill rows 0 and 8, then 4, then 2 and 6, then
    // 1, 3, 5, 7 and 9. giflib delivers rows in file order, so y alone decides where each one
    // lands.
    for (int pass = 0; pass < passes; ++pass) {
        const int step = frame.Interlace ? steps[pass] : 1;
        for (int y = frame.Interlace ? starts[pass] : 0; y < frame.Height; y += step) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                return fail(problemOf(input));
            // The stride is the picture's width, not the frame's: with width 13, Top 2 and Left 8,
            // row y = 1 starts at 3 * 13 + 8 = 47.
            std::uint8_t* out = result.picture.grey.data() +
                                static_cast<std::size_t>(frame.Top + y) * width +
                                static_cast<std::size_t>(frame.Left);
            for (std::size_t x = 0; x < line.size(); ++x) out[x] = greys[line[x]];
        }
    }
    return result;
}

}  // namespace

imports::LibraryDecodeResult decodeGif(std::span<const std::uint8_t> file, std::uint8_t ground) {
    GifInput input{file};
    int error = 0;
    // DGifOpen already reads the file's signature and screen, so a failure here can also be a cut
    // file. It keeps a pointer to input, which must live until the close.
    GifFileType* gif = DGifOpen(&input, readFromMemory, &error);
    if (gif == nullptr) {
        imports::LibraryDecodeResult result;
        result.failure = {problemOf(input)};
        return result;
    }
    imports::LibraryDecodeResult result = firstFrame(gif, input, ground);
    // firstFrame has many early returns but never closes the file, so this one call serves them
    // all; a failed close doesn't change the result.
    DGifCloseFile(gif, &error);
    return result;
}

}  // namespace pixmar::codecs
