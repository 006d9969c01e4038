// PNG through libpng: every bit depth and colour type, palettes and tRNS
// transparency expanded, 16-bit samples scaled to 8 bits, interlaced pictures
// read whole. Only the chunks that make the picture are read; every other
// chunk is skipped unread, so text, profiles and unknown chunks cost nothing.
#include <png.h>

#include <cstring>

#include "backends/codecs/LibraryCodecs.h"

namespace pixmar::codecs {

namespace {

using imports::DecodeProblem;

// Everything a decode changes lives here, outside the function that calls
// setjmp, so that a longjmp from libpng leaves no object half-destroyed and
// no local variable indeterminate.
struct PngJob {
    MemoryReader input;
    std::vector<std::uint8_t> rows;  // one row, or the whole picture when interlaced
    std::vector<png_bytep> rowPointers;
    imports::LibraryDecodeResult result;
    std::uint8_t ground = 255;  // what transparency is laid on
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (job->input.take(out, count) < count) png_error(png, "end of file");
}

[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

// The ancillary chunks libpng knows and the decode does not need.
constexpr png_byte SkippedChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
    "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

void convertRow(const png_byte* in, int channels, std::uint8_t* out, std::size_t width,
                std::uint8_t ground) {
    for (std::size_t x = 0; x < width; ++x, in += channels) {
        switch (channels) {
            case 1: out[x] = in[0]; break;
            case 2: out[x] = imports::greyOnGround(in[0], in[0], in[0], in[1], ground); break;
            case 3: out[x] = imports::lumaOf(in[0], in[1], in[2]); break;
            default: out[x] = imports::greyOnGround(in[0], in[1], in[2], in[3], ground); break;
        }
    }
}

// False when libpng gave up (the job says why).
bool readPng(PngJob& job, png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, SkippedChunks,
                                static_cast<int>(sizeof SkippedChunks / 5));
    png_set_read_fn(png, &job, readFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    job.result.fileWidth = width;
    job.result.fileHeight = height;
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;

    png_set_expand(png);    // palette to RGB, small greys to 8 bits, tRNS to alpha
    png_set_scale_16(png);  // 16 bits to 8, rounded
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);

    const std::uint64_t held = imports::decodeBytes(width, height, 1) +
                               (interlaced ? imports::decodeBytes(rowBytes, height, 1) : rowBytes);
    job.result.failure = imports::sizeProblem(width, height, held);
    if (job.result.failure.failed()) return true;

    job.result.picture =
        imports::whitePicture(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    std::uint8_t* out = job.result.picture.grey.data();
    if (interlaced) {
        job.rows.resize(rowBytes * height);
        for (png_uint_32 y = 0; y < height; ++y)
            job.rowPointers.push_back(job.rows.data() + y * rowBytes);
        png_read_image(png, job.rowPointers.data());
        for (png_uint_32 y = 0; y < height; ++y)
            convertRow(job.rowPointers[y], channels, out + std::size_t{y} * width, width,
                       job.ground);
    } else {
        job.rows.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, job.rows.data(), nullptr);
            convertRow(job.rows.data(), channels, out + std::size_t{y} * width, width, job.ground);
        }
    }
    png_read_end(png, nullptr);  // a file cut after its last picture data is still cut
    return true;
}

}  // namespace

imports::LibraryDecodeResult decodePng(std::span<const std::uint8_t> file, std::uint8_t ground) {
    PngJob job;
    job.input.file = file;
    job.ground = ground;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        job.result.failure = {DecodeProblem::Corrupt};
        return job.result;
    }
    if (!readPng(job, png, info)) {
        job.result.picture = {};
        job.result.failure = {job.input.ranOut ? DecodeProblem::Truncated : DecodeProblem::Corrupt};
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return std::move(job.result);
}

}  // namespace pixmar::codecs
