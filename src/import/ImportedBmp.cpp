#include "import/ImportedBmp.h"

#include <array>
#include <cstring>

#include "preview/CanvasSetup.h"

namespace pixmar::imports {

namespace {
constexpr std::size_t PageWidth = ImportedWidth, PageHeight = ImportedHeight;
// 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes.
constexpr std::size_t PixelsAt = 1078;
constexpr std::uint8_t White = 255;
}  // namespace

std::vector<std::uint8_t> buildImportedBmp(const Raster& raster, int sizeScheme) {
    const SizeScheme scheme = chooseSizeScheme(sizeScheme);
    const auto columnStep = static_cast<std::size_t>(scheme.columnStep);
    const auto rowStep = static_cast<std::size_t>(scheme.rowStep);
    const std::size_t dataBytes = PageWidth * PageHeight;

    // One allocation, white where nothing else is written: the headers and
    // the palette over its start, the page's rows in the file's order
    // (bottom row first), and the byte past them.
    std::vector<std::uint8_t> out(PixelsAt + dataBytes + 1, White);
    std::uint8_t* at = out.data();
    auto put16 = [&at](std::uint32_t v) {
        *at++ = static_cast<std::uint8_t>(v & 0xFF);
        *at++ = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    *at++ = 'B';
    *at++ = 'M';
    put32(static_cast<std::uint32_t>(PixelsAt + dataBytes + 1));  // the byte past the data included
    put32(0);
    put32(PixelsAt);
    put32(40);
    put32(PageWidth);
    put32(PageHeight);
    put16(1);  // planes
    put16(8);  // bits per pixel
    put32(0);  // no compression
    put32(static_cast<std::uint32_t>(dataBytes));
    put32(2835);  // 72 dots per inch
    put32(2835);
    put32(256);
    put32(0);
    for (std::uint32_t i = 0; i < 256; ++i) {
        const auto g = static_cast<std::uint8_t>(i);
        *at++ = g;
        *at++ = g;
        *at++ = g;
        *at++ = 0;
    }

    // The page as the scan will show it: each raster row drawn once across a
    // page row, then copied to the rowStep page rows it covers.
    std::array<std::uint8_t, PageWidth> line;
    const auto rasterWidth = static_cast<std::size_t>(raster.size.width);
    const auto rasterHeight = static_cast<std::size_t>(raster.size.height);
    for (std::size_t r = 0; r < rasterHeight; ++r) {
        const std::size_t top = 1 + r * rowStep;
        if (top + rowStep > PageHeight - 1) break;
        line.fill(White);
        for (std::size_t c = 0; c < rasterWidth; ++c) {
            const std::size_t left = 1 + c * columnStep;
            if (left + columnStep > PageWidth) break;
            const std::uint8_t grey = raster.grey[r * rasterWidth + c];
            // The schemes' steps of one and two pixels written as they are:
            // a loop of unknown length would become a call to memset per pixel.
            if (columnStep == 1) {
                line[left] = grey;
            } else if (columnStep == 2) {
                line[left] = grey;
                line[left + 1] = grey;
            } else {
                for (std::size_t x = left; x < left + columnStep; ++x) line[x] = grey;
            }
        }
        for (std::size_t y = top; y < top + rowStep; ++y)
            std::memcpy(out.data() + PixelsAt + (PageHeight - 1 - y) * PageWidth, line.data(),
                        PageWidth);
    }
    // The last byte stays white: read by the scan's first step, shown at page pixel (0, 1).
    return out;
}

}  // namespace pixmar::imports
