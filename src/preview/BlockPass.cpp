#include "preview/BlockPass.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace pixmar {

namespace {

using Pairs = std::uint16_t __attribute__((vector_size(16)));
using Quads = std::uint32_t __attribute__((vector_size(16)));

// Blocks `from` to `to` - 1 of W x H pixels, `perRow` a block row, where no
// block reaches past the page's last byte. One block at a time: its corner
// read, then its rows written whole, W bytes at a time.
template <std::int32_t W, std::int32_t H>
void paintFixed(std::uint8_t* page, std::uint64_t from, std::uint64_t to, std::uint64_t perRow) {
    using Word = std::conditional_t<W == 2, std::uint16_t, std::uint32_t>;
    using Words = std::conditional_t<W == 2, Pairs, Quads>;  // 16 bytes of words
    static_assert(sizeof(Word) == W);
    constexpr std::size_t Width = platform::CanvasWidth;
    std::uint64_t column = from % perRow;
    std::size_t corner = Width * (1 + from / perRow * H) + 1 + column * W;
    const std::size_t span = perRow * W;  // a block row's width, to column 320 at most
    for (std::uint64_t block = from; block < to;) {
        if (column == 0 && to - block >= perRow && span % 16 == 0) {
            // A whole block row: no block writes a corner that a later one
            // reads (the last one's pixels past column 319 fall in column 0
            // of the rows below, which no block starts in), so its top row
            // is made first, 16 bytes at a time, and then copied down.
            for (std::size_t at = corner; at < corner + span; at += 16) {
                Words v;
                std::memcpy(&v, page + at, sizeof v);
                v = (v & 0xFF) * static_cast<Word>(Word(~Word{0}) / 0xFF);
                std::memcpy(page + at, &v, sizeof v);
            }
            for (std::int32_t dy = 1; dy < H; ++dy)
                std::memcpy(page + corner + static_cast<std::size_t>(dy) * Width, page + corner,
                            span);
            block += perRow;
            corner += Width * H;
            continue;
        }
        // The corner's byte W times over, in one word.
        const auto row = static_cast<Word>(page[corner] * (Word(~Word{0}) / 0xFF));
        for (std::int32_t dy = 0; dy < H; ++dy)
            std::memcpy(page + corner + static_cast<std::size_t>(dy) * Width, &row, W);
        ++block;
        corner += W;
        if (++column == perRow) {
            column = 0;
            corner += Width * H - span;
        }
    }
}

}  // namespace

PhaseEnd blockPass(const SizeScheme& scheme, std::int32_t lastRowStart,
                   platform::Platform& platform) {
    const std::int32_t w = scheme.columnStep;
    const std::int32_t h = scheme.rowStep;
    platform::Video& video = platform.video;
    platform::Keyboard& keyboard = platform.keyboard;
    // One poll before each block: blocks of `w` x `h` pixels from (1, 1), of
    // which `perRow` start in columns 1 to 319 and `rows` rows start in rows 1
    // to `lastRowStart`, each painted in the colour of its top left pixel.
    const std::uint64_t perRow = static_cast<std::uint64_t>((319 - 1) / w + 1);
    const std::uint64_t rows =
        lastRowStart < 1 ? 0 : static_cast<std::uint64_t>((lastRowStart - 1) / h + 1);
    // The schemes' blocks, of sizes known here, row by row where the last
    // block ends within the page; any other pixel by pixel, each offset
    // wrapped. Both in the blocks' order.
    // The last block's last pixel is (perRow * w, rows * h).
    const bool withinPage =
        std::uint64_t{platform::CanvasWidth} * rows * static_cast<std::uint64_t>(h) +
            perRow * static_cast<std::uint64_t>(w) <
        platform::PageSize;
    std::uint8_t* const page = video.canvas().page.data();
    auto paint = [&](std::uint64_t from, std::uint64_t to) {
        // A block of one pixel already has its own colour: only the polls remain.
        if (w == 1 && h == 1) return to;
        if (withinPage && w == 2 && h == 2) {
            paintFixed<2, 2>(page, from, to, perRow);
            return to;
        }
        if (withinPage && w == 2 && h == 3) {
            paintFixed<2, 3>(page, from, to, perRow);
            return to;
        }
        if (withinPage && w == 4 && h == 3) {
            paintFixed<4, 3>(page, from, to, perRow);
            return to;
        }
        auto x = static_cast<std::int32_t>(1 + static_cast<std::int64_t>(from % perRow) * w);
        auto y = static_cast<std::int32_t>(1 + static_cast<std::int64_t>(from / perRow) * h);
        for (std::uint64_t block = from; block < to; ++block) {
            const std::uint8_t colour = video.getPixel(x, y);
            for (std::int32_t dy = 0; dy < h; ++dy)
                for (std::int32_t dx = 0; dx < w; ++dx) video.putPixel(x + dx, y + dy, colour);
            x += w;
            if (x > 319) {
                x = 1;
                y += h;
            }
        }
        return to;
    };
    const std::uint64_t blocks = perRow * rows;
    const std::uint64_t stop = keyboard.pollEach(0, blocks, paint, [&](std::uint64_t at) {
        if (keyboard.pollKey() == EscapeKeyText) return false;
        paint(at, at + 1);
        return true;
    });
    if (stop < blocks) return PhaseEnd::Escaped;
    return PhaseEnd::Done;
}

}  // namespace pixmar
