#include "backends/web/BrowserDecoders.h"

#include <emscripten.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "import/GreyPicture.h"
#include "import/Orientation.h"

// clang-format off
// Decodes the file; the picture's width and height in dimensions[0..1], or
// false when the browser cannot read it. A JPEG may be decoded reduced to
// wantWidth x wantHeight (upright) where the browser can do it in the DCT; 0
// asks for the full size. The picture is kept by the page until
// pixmarPageReleasePicture.
EM_ASYNC_JS(int, pixmarPageDecodePicture, (const std::uint8_t* file, std::size_t size,
                                           std::int32_t* dimensions, int wantWidth,
                                           int wantHeight), {
    return await Module.page.decodePicture(file, size, dimensions, wantWidth, wantHeight);
});
// Draws the picture decoded at width x height on a ground of grey `ground`
// (GreyPicture.h: white, or black under "/i"); false on failure.
EM_ASYNC_JS(int, pixmarPageDrawPicture, (int width, int height, int ground), {
    return await Module.page.drawPicture(width, height, ground);
});
// Rows firstRow .. firstRow + rows - 1 of the picture decoded, as RGBA.
EM_JS(void, pixmarPageReadRows, (int firstRow, int rows, std::uint8_t* rgba), {
    Module.page.readPictureRows(firstRow, rows, rgba);
});
EM_JS(void, pixmarPageReleasePicture, (), { Module.page.releasePicture(); });
// clang-format on

namespace pixmar::platform {

namespace {
// The pixels of a strip, read from the page at once: about a megabyte.
constexpr std::size_t StripBytes = std::size_t{1} << 20;
}  // namespace

imports::LibraryDecodeResult BrowserDecoders::decode(const imports::LibraryDecodeRequest& request) {
    using imports::DecodeProblem;
    imports::LibraryDecodeResult result;
    const bool jpeg = request.format == imports::PictureFormat::Jpeg;
    const int orientation = jpeg ? imports::jpegOrientation(request.file) : 1;
    const bool swapped = imports::swapsAxes(orientation);
    // A JPEG's reduced size, known from its header: upright, as the browser gives it.
    const std::optional<imports::RasterSize> frame =
        jpeg ? jpegFrameSize(request.file) : std::nullopt;
    imports::RasterSize reduced;
    if (frame) {
        const imports::RasterSize r =
            jpegReducedSize(frame->width, frame->height, request.raster, swapped);
        reduced = swapped ? imports::RasterSize{r.height, r.width} : r;
    }
    std::int32_t dimensions[2] = {0, 0};
    // Only a picture that needs no turn is asked for reduced: the browser's
    // own turn of a reduced decode is not the import's to know.
    const bool decodeReduced = frame && orientation == 1;
    if (!pixmarPageDecodePicture(request.file.data(), request.file.size(), dimensions,
                                 decodeReduced ? reduced.width : 0,
                                 decodeReduced ? reduced.height : 0)) {
        result.failure = {DecodeProblem::Corrupt};
        return result;
    }
    // The browser must have read the header as the import did: the picture
    // comes whole and upright, or reduced as asked.
    if (frame) {
        const imports::RasterSize upright =
            swapped ? imports::RasterSize{frame->height, frame->width} : *frame;
        const imports::RasterSize given{dimensions[0], dimensions[1]};
        if (given != upright && !(decodeReduced && given == reduced)) {
            pixmarPageReleasePicture();
            result.failure = {DecodeProblem::Corrupt};
            return result;
        }
    }
    // The size of the file, as stored.
    result.fileWidth = frame ? frame->width : swapped ? dimensions[1] : dimensions[0];
    result.fileHeight = frame ? frame->height : swapped ? dimensions[0] : dimensions[1];
    std::int32_t width = dimensions[0];
    std::int32_t height = dimensions[1];
    if (frame) {
        width = reduced.width;
        height = reduced.height;
    }
    const auto w = static_cast<std::uint64_t>(std::max(width, 0));
    const auto h = static_cast<std::uint64_t>(std::max(height, 0));
    const std::size_t stripRows =
        w == 0 ? 1 : std::max<std::size_t>(1, StripBytes / (4 * static_cast<std::size_t>(w)));
    result.failure = imports::sizeProblem(w, h, imports::decodeBytes(w, h, 1) + stripRows * 4 * w);
    if (result.failure.failed() || !pixmarPageDrawPicture(width, height, request.ground)) {
        if (!result.failure.failed()) result.failure = {DecodeProblem::Corrupt};
        pixmarPageReleasePicture();
        return result;
    }

    imports::GreyPicture upright = imports::whitePicture(width, height);
    std::vector<std::uint8_t> strip(stripRows * 4 * static_cast<std::size_t>(width));
    std::uint8_t* out = upright.grey.data();
    for (std::int32_t y = 0; y < height; y += static_cast<std::int32_t>(stripRows)) {
        const int rows = static_cast<int>(std::min<std::int64_t>(stripRows, height - y));
        pixmarPageReadRows(y, rows, strip.data());
        const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(width);
        // Drawn on the ground: every pixel is opaque.
        for (std::size_t i = 0; i < pixels; ++i)
            *out++ = imports::lumaOf(strip[4 * i], strip[4 * i + 1], strip[4 * i + 2]);
    }
    pixmarPageReleasePicture();

    // Back to the picture as stored, for the import to turn it upright.
    result.picture = imports::orientPicture(std::move(upright), inverseOrientation(orientation));
    return result;
}

}  // namespace pixmar::platform
