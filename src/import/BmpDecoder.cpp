#include "import/BmpDecoder.h"

#include <algorithm>
#include <array>
#include <bit>

namespace pixmar::imports {

namespace {

std::uint32_t le16(std::span<const std::uint8_t> f, std::size_t at) {
    return static_cast<std::uint32_t>(f[at] | (f[at + 1] << 8));
}
std::uint32_t le32(std::span<const std::uint8_t> f, std::size_t at) {
    return le16(f, at) | (le16(f, at + 2) << 16);
}

// One colour channel of a bit-field pixel.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t maxValue = 0;  // mask >> shift; 0 when the channel is absent

    static Channel of(std::uint32_t mask) {
        // The mask 0x03E0 gives a shift of 5 and a maxValue of 31. A zero mask returns early,
        // because it has 32 trailing zeros and shifting a 32-bit value by 32 is undefined.
        Channel c;
        c.mask = mask;
        if (mask == 0) return c;
        c.shift = std::countr_zero(mask);
        c.maxValue = mask >> c.shift;
        return c;
    }
    // The caller chooses what a missing channel reads as: 0 for a colour, 255 (opaque) for alpha.
    // With a maxValue of 31, a sample of 16 becomes (16 * 255 + 15) / 31 = 132.
    std::uint32_t eightBits(std::uint32_t pixel, std::uint32_t absent) const {
        if (maxValue == 0) return absent;
        return toEightBits((pixel & mask) >> shift, maxValue);
    }
};

struct Layout {
    std::uint32_t headerSize = 0;
    std::uint64_t width = 0;
    std::uint64_t rows = 0;
    bool bottomUp = true;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t coloursUsed = 0;
    bool paletted = false;   // 1, 2, 4 or 8 bits: indexes into the palette
    bool rle = false;        // RLE8 at 8 bits or RLE4 at 4 bits
    bool bitFields = false;  // 16 or 32 bits with masks after the header
    Channel red, green, blue, alpha;
};

constexpr std::uint32_t Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6;

bool knownHeaderSize(std::uint32_t size) {
    switch (size) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124: return true;
        default: return false;
    }
}

// The palette as grey levels; indexes past its end are black.
std::array<std::uint8_t, 256> paletteGreys(std::span<const std::uint8_t> f, const Layout& l) {
    std::array<std::uint8_t, 256> greys{};
    const std::size_t start = 14 + std::size_t{l.headerSize};
    const std::size_t entrySize = l.headerSize == 12 ? 3 : 4;
    std::size_t entries = std::size_t{1} << l.bits;
    // A declared count above what the depth can index is ignored, which keeps i inside the 256
    // entries.
    if (l.coloursUsed != 0 && l.coloursUsed < entries) entries = l.coloursUsed;
    // The palette ends where the pixels begin, and with the file.
    const std::size_t end = std::min<std::size_t>(l.dataOffset, f.size());
    // With a 40-byte header the palette starts at 54; pixels at offset 118 leave room for (118 -
    // 54) / 4 = 16 entries, whatever the header declares.
    entries = end > start ? std::min(entries, (end - start) / entrySize) : 0;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at = start + i * entrySize;
        greys[i] = lumaOf(f[at + 2], f[at + 1], f[at]);
    }
    return greys;
}

// An RLE8 or RLE4 stream drawn into `picture` (white where it draws nothing).
// False when the stream ends before its end-of-picture code and before every
// row has been ended.
bool drawRle(std::span<const std::uint8_t> f, const Layout& l,
             const std::array<std::uint8_t, 256>& greys, GreyPicture& picture) {
    const bool four = l.compression == Rle4;
    std::size_t pos = l.dataOffset;
    std::uint64_t x = 0, y = 0;  // y counts stored rows
    auto rowOf = [&](std::uint64_t stored) {
        // `stored` must be below l.rows, or the subtraction wraps; the loop condition below
        // guarantees it for each call.
        const std::uint64_t row = l.bottomUp ? l.rows - 1 - stored : stored;
        return picture.grey.data() + row * l.width;
    };
    // Pixel i of a run: RLE8 repeats the byte; RLE4 alternates its two nibbles,
    // the high one first.
    auto indexOf = [four](std::uint8_t byte, std::uint64_t i) -> std::uint8_t {
        if (!four) return byte;
        return static_cast<std::uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F);
    };
    while (y < l.rows) {
        if (pos + 2 > f.size()) return false;
        const std::uint8_t count = f[pos], value = f[pos + 1];
        pos += 2;
        if (count > 0) {
            std::uint8_t* row = rowOf(y);
            // A run is clipped at the right edge but x still advances by its full count: at x = 8
            // in a row of 10, a run of 5 draws 2 pixels and leaves x at 13, so further runs draw
            // nothing until the row ends.
            const std::uint64_t end = std::min<std::uint64_t>(x + count, l.width);
            for (std::uint64_t i = 0; x + i < end; ++i) row[x + i] = greys[indexOf(value, i)];
            x += count;
        } else if (value == 0) {  // end of row
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            return true;
        } else if (value == 2) {  // move right and up
            if (pos + 2 > f.size()) return false;
            x += f[pos];
            // The move may carry y past the last row; no row pointer is formed before the loop
            // tests y again, and the picture then counts as finished.
            y += f[pos + 1];
            pos += 2;
        } else {  // `value` indexes as they are, padded to a whole number of 16-bit words
            // Five RLE4 indexes take 3 bytes and one byte of padding, so pos advances by 4.
            const std::size_t bytes = four ? (value + 1u) / 2u : value;
            if (pos + bytes + (bytes & 1u) > f.size()) return false;
            std::uint8_t* row = rowOf(y);
            for (std::uint64_t i = 0; i < value; ++i)
                if (x + i < l.width) row[x + i] = greys[indexOf(f[pos + (four ? i / 2 : i)], i)];
            x += value;
            pos += bytes + (bytes & 1u);
        }
    }
    return true;  // every row ended: nothing more can be drawn
}

std::uint8_t bitFieldGrey(const Layout& l, std::uint32_t pixel, std::uint8_t ground) {
    return greyOnGround(l.red.eightBits(pixel, 0), l.green.eightBits(pixel, 0),
                        l.blue.eightBits(pixel, 0), l.alpha.eightBits(pixel, 255), ground);
}

DecodeFailure refusal(DecodeProblem problem, std::int64_t first = 0) { return {problem, first, 0}; }

// The file header and the size, depth and compression fields of the
// information header into `l`; the first problem they show.
DecodeFailure readHeader(std::span<const std::uint8_t> f, Layout& l) {
    if (f.size() < 18 || f[0] != 'B' || f[1] != 'M') return refusal(DecodeProblem::Truncated);
    l.dataOffset = le32(f, 10);
    l.headerSize = le32(f, 14);
    if (!knownHeaderSize(l.headerSize))
        return refusal(DecodeProblem::UnsupportedHeader, l.headerSize);
    if (f.size() < 14 + std::size_t{l.headerSize}) return refusal(DecodeProblem::Truncated);
    std::int64_t height = 0;
    if (l.headerSize == 12) {
        l.width = le16(f, 18);
        height = le16(f, 20);
        l.bits = le16(f, 24);
    } else {
        l.width = le32(f, 18);  // read as signed below
        height = static_cast<std::int32_t>(le32(f, 22));
        l.bits = le16(f, 28);
        if (l.headerSize >= 20) l.compression = le32(f, 30);
        if (l.headerSize >= 36) l.coloursUsed = le32(f, 46);
        if (static_cast<std::int32_t>(l.width) < 0) return refusal(DecodeProblem::Corrupt);
    }
    l.bottomUp = height > 0;
    l.rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    return {};
}

// How the pixels are stored, from the depth and the compression, into `l`;
// the first problem they or the picture's size show.
DecodeFailure readCoding(Layout& l) {
    l.paletted = l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8;
    if (!l.paletted && l.bits != 16 && l.bits != 24 && l.bits != 32)
        return refusal(DecodeProblem::UnsupportedDepth, l.bits);
    // OS/2 2.x headers (16 and 64 bytes) give 3 and 4 other meanings (Huffman, RLE24).
    const bool os2 = l.headerSize == 16 || l.headerSize == 64;
    l.rle = (l.compression == Rle8 && l.bits == 8) || (l.compression == Rle4 && l.bits == 4);
    l.bitFields = !os2 && (l.compression == BitFields || l.compression == AlphaBitFields) &&
                  (l.bits == 16 || l.bits == 32);
    if (l.compression != 0 && !l.rle && !l.bitFields)
        return refusal(DecodeProblem::UnsupportedCompression, l.compression);
    if (DecodeFailure size = sizeProblem(l.width, l.rows, decodeBytes(l.width, l.rows, 1));
        size.failed())
        return size;
    if (l.dataOffset < 14 + l.headerSize) return refusal(DecodeProblem::Corrupt);
    return {};
}

// The colour channels of 16- and 32-bit pixels: the fixed ones, or the bit
// fields' masks after the information header.
DecodeFailure readChannels(std::span<const std::uint8_t> f, Layout& l) {
    if (l.bits == 16) {
        l.red = Channel::of(0x7C00), l.green = Channel::of(0x03E0), l.blue = Channel::of(0x001F);
    } else {
        l.red = Channel::of(0xFF0000), l.green = Channel::of(0xFF00), l.blue = Channel::of(0xFF);
    }
    if (l.bitFields) {
        const bool withAlpha = l.compression == AlphaBitFields || l.headerSize >= 56;
        if (f.size() < 54 + (withAlpha ? 16u : 12u)) return refusal(DecodeProblem::Truncated);
        l.red = Channel::of(le32(f, 54));
        l.green = Channel::of(le32(f, 58));
        l.blue = Channel::of(le32(f, 62));
        if (withAlpha) l.alpha = Channel::of(le32(f, 66));
    }
    return {};
}

// The uncompressed rows drawn into `picture`. False when the file ends before
// the last row's pixels (the last row may lack its padding).
bool drawRows(std::span<const std::uint8_t> f, const Layout& l,
              const std::array<std::uint8_t, 256>& greys, std::uint8_t ground,
              GreyPicture& picture) {
    const std::uint64_t rowBytes = (l.width * l.bits + 7) / 8;
    const std::uint64_t stride = (l.width * l.bits + 31) / 32 * 4;
    if (l.dataOffset > f.size() || (l.rows - 1) * stride + rowBytes > f.size() - l.dataOffset)
        return false;
    const std::uint32_t indexMask = (1u << (l.paletted ? l.bits : 1)) - 1;
    for (std::uint64_t s = 0; s < l.rows; ++s) {
        const std::uint8_t* in = f.data() + l.dataOffset + s * stride;
        std::uint8_t* out = picture.grey.data() + (l.bottomUp ? l.rows - 1 - s : s) * l.width;
        switch (l.bits) {
            case 1:
            case 2:
            case 4:
                // The leftmost pixel in the highest bits of its byte.
                for (std::uint64_t x = 0; x < l.width; ++x) {
                    const std::uint64_t bit = x * l.bits;
                    const auto shift = static_cast<std::uint32_t>(8 - l.bits - bit % 8);
                    out[x] = greys[(in[bit / 8] >> shift) & indexMask];
                }
                break;
            case 8:
                for (std::uint64_t x = 0; x < l.width; ++x) out[x] = greys[in[x]];
                break;
            case 24:
                for (std::uint64_t x = 0; x < l.width; ++x)
                    out[x] = lumaOf(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
                break;
            case 16:
                for (std::uint64_t x = 0; x < l.width; ++x)
                    out[x] = bitFieldGrey(
                        l, le16(f, static_cast<std::size_t>(in - f.data()) + 2 * x), ground);
                break;
            default:
                for (std::uint64_t x = 0; x < l.width; ++x)
                    out[x] = bitFieldGrey(
                        l, le32(f, static_cast<std::size_t>(in - f.data()) + 4 * x), ground);
                break;
        }
    }
    return true;
}

}  // namespace

DecodeOutcome decodeBmp(std::span<const std::uint8_t> f, std::uint8_t ground) {
    Layout l;
    if (DecodeFailure problem = readHeader(f, l); problem.failed())
        return DecodeOutcome{{}, problem};
    if (DecodeFailure problem = readCoding(l); problem.failed()) return DecodeOutcome{{}, problem};
    if (DecodeFailure problem = readChannels(f, l); problem.failed())
        return DecodeOutcome{{}, problem};
    const auto greys = l.paletted ? paletteGreys(f, l) : std::array<std::uint8_t, 256>{};

    GreyPicture picture =
        whitePicture(static_cast<std::int32_t>(l.width), static_cast<std::int32_t>(l.rows), ground);
    const bool drawn =
        l.rle ? drawRle(f, l, greys, picture) : drawRows(f, l, greys, ground, picture);
    if (!drawn) return DecodeOutcome::refused(DecodeProblem::Truncated);
    return DecodeOutcome{std::move(picture), {}};
}

}  // namespace pixmar::imports
