// WebP through libwebp: lossy and lossless, with or without alpha, and the
// first frame of an animation as the animation shows it (composed on its
// canvas by libwebp's own demuxer).
#include <sys/mman.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/demux.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "backends/codecs/LibraryCodecs.h"

namespace pixmar::codecs {

namespace {

using imports::DecodeProblem;

DecodeProblem problemOf(VP8StatusCode status) {
    return status == VP8_STATUS_NOT_ENOUGH_DATA ? DecodeProblem::Truncated : DecodeProblem::Corrupt;
}

#if defined(__x86_64__) || defined(__i386__)
// v >> 3 of 4 RGB pixels (12 bytes, read as 16), v = 299 r + 587 g + 114 b +
// 500 in 32 bits: the pixels spread into 16-bit lanes, red beside green and
// blue beside a 1, and two multiply-adds.
__attribute__((target("ssse3"))) inline __m128i eighthsOfFour(const std::uint8_t* p) {
    const __m128i redGreen = _mm_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
    const __m128i blue = _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    const __m128i one = _mm_setr_epi16(0, 1, 0, 1, 0, 1, 0, 1);
    const __m128i redGreenWeights = _mm_setr_epi16(299, 587, 299, 587, 299, 587, 299, 587);
    const __m128i blueWeights = _mm_setr_epi16(114, 500, 114, 500, 114, 500, 114, 500);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i sum =
        _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi8(v, redGreen), redGreenWeights),
                      _mm_madd_epi16(_mm_or_si128(_mm_shuffle_epi8(v, blue), one), blueWeights));
    return _mm_srli_epi32(sum, 3);
}

// The greys of 8 RGB pixels in 16 bits: v / 1000 is (v >> 3) / 125 (v < 2^18),
// and x / 125 for x < 2^15 is (x * 33555) >> 22.
__attribute__((target("ssse3"))) inline __m128i greysOfEight(const std::uint8_t* p) {
    const __m128i by125 = _mm_set1_epi16(static_cast<short>(33555));
    return _mm_srli_epi16(
        _mm_mulhi_epu16(_mm_packs_epi32(eighthsOfFour(p), eighthsOfFour(p + 12)), by125), 6);
}

// The RGB pixels of a row to grey 16 at a time, as far as whole blocks go
// without reading past the row; returns how many. Every byte of a block is
// read before its greys are stored.
__attribute__((target("ssse3"))) std::size_t greyOfRgbBlocks(const std::uint8_t* in,
                                                             std::uint8_t* out, std::size_t width) {
    std::size_t x = 0;
    for (; 3 * (x + 16) + 4 <= 3 * width; x += 16) {
        const std::uint8_t* p = in + 3 * x;
        const __m128i greys = _mm_packus_epi16(greysOfEight(p), greysOfEight(p + 24));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), greys);
    }
    return x;
}

bool hasSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
#endif

// One row of `width` pixels of `Channels` bytes (RGB, or RGBA laid on
// `ground`) to grey. `out` may lie at or before `in` in the same bytes: grey
// pixel x is written once colour pixel x is read, and lands before the bytes
// of the pixels after it.
template <int Channels>
void greyRow(const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::uint8_t ground) {
    if constexpr (Channels == 4) {
        for (std::size_t x = 0; x < width; ++x, in += 4)
            out[x] = imports::greyOnGround(in[0], in[1], in[2], in[3], ground);
    } else {
        greyOfRgb(in, out, width);
    }
}

// `height` rows of colour pixels at `in`, `stride` bytes apart, to grey rows
// of `width` bytes at `out`, top row first. `out` may be `in`: each grey row
// then starts at or before its colour row and ends before the next one.
void convert(const std::uint8_t* in, int channels, std::size_t stride, std::uint8_t* out,
             std::size_t width, std::size_t height, std::uint8_t ground) {
    for (std::size_t y = 0; y < height; ++y, in += stride, out += width) {
        if (channels == 4)
            greyRow<4>(in, out, width, ground);
        else
            greyRow<3>(in, out, width, ground);
    }
}

// `bytes` made `size` zeroed bytes, their whole pages mapped at once, in one
// call, rather than one fault at a time. Where the system cannot do so, the
// pages fault in as they are zeroed.
void resizeMapped(std::vector<std::uint8_t>& bytes, std::size_t size) {
    bytes.reserve(size);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize > 0) {
        const auto page = static_cast<std::uintptr_t>(pageSize);
        const auto from = reinterpret_cast<std::uintptr_t>(bytes.data());
        const std::uintptr_t start = (from + page - 1) / page * page,
                             end = (from + size) / page * page;
        if (end > start)
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    }
    bytes.resize(size);
}

imports::LibraryDecodeResult firstAnimationFrame(std::span<const std::uint8_t> file,
                                                 imports::LibraryDecodeResult result,
                                                 std::uint8_t ground) {
    const WebPData data{file.data(), file.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        result.failure = {DecodeProblem::Corrupt};
        return result;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        // The demuxer wants the whole file: a cut one is refused here.
        result.failure = {DecodeProblem::Corrupt};
        return result;
    }
    WebPAnimInfo info;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetInfo(decoder, &info) ||
        info.canvas_width != static_cast<std::uint32_t>(result.fileWidth) ||
        info.canvas_height != static_cast<std::uint32_t>(result.fileHeight) ||
        !WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) {
        WebPAnimDecoderDelete(decoder);
        result.failure = {DecodeProblem::Corrupt};
        return result;
    }
    result.picture = imports::whitePicture(static_cast<std::int32_t>(info.canvas_width),
                                           static_cast<std::int32_t>(info.canvas_height));
    convert(canvas, 4, std::size_t{info.canvas_width} * 4, result.picture.grey.data(),
            info.canvas_width, info.canvas_height, ground);
    WebPAnimDecoderDelete(decoder);
    return result;
}

}  // namespace

void greyOfRgb(const std::uint8_t* in, std::uint8_t* out, std::size_t width) {
    std::size_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool blocks = hasSsse3();
    if (blocks) x = greyOfRgbBlocks(in, out, width);
#endif
    for (in += 3 * x; x < width; ++x, in += 3) out[x] = imports::lumaOf(in[0], in[1], in[2]);
}

imports::LibraryDecodeResult decodeWebp(std::span<const std::uint8_t> file, std::uint8_t ground) {
    imports::LibraryDecodeResult result;
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &features);
    if (status != VP8_STATUS_OK) {
        result.failure = {problemOf(status)};
        return result;
    }
    const auto width = static_cast<std::uint64_t>(features.width);
    const auto height = static_cast<std::uint64_t>(features.height);
    result.fileWidth = features.width;
    result.fileHeight = features.height;
    // An animation is composed on two canvases of 4 bytes a pixel; a still
    // picture needs 3 bytes a pixel, 4 with alpha.
    const std::uint64_t perPixel = features.has_animation ? 8 : features.has_alpha ? 4 : 3;
    result.failure =
        imports::sizeProblem(width, height, imports::decodeBytes(width, height, perPixel + 1));
    if (result.failure.failed()) return result;
    if (features.has_animation) return firstAnimationFrame(file, std::move(result), ground);

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        result.failure = {DecodeProblem::Corrupt};
        return result;
    }
    const int channels = features.has_alpha ? 4 : 3;
    config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
    // libwebp writes its rows into the picture's own bytes, made large enough
    // for them, and each row becomes grey in place: the decode maps no
    // buffer of its own, and the grey picture no pages of its own.
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    const std::size_t stride = w * static_cast<std::size_t>(channels);
    imports::GreyPicture& picture = result.picture;
    picture.width = features.width;
    picture.height = features.height;
    resizeMapped(picture.grey, stride * h);
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = picture.grey.data();
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = picture.grey.size();
    const VP8StatusCode decoded = WebPDecode(file.data(), file.size(), &config);
    const bool whole =
        config.output.width == features.width && config.output.height == features.height;
    WebPFreeDecBuffer(&config.output);
    if (decoded != VP8_STATUS_OK || !whole) {
        result.picture = {};
        result.failure = {decoded != VP8_STATUS_OK ? problemOf(decoded) : DecodeProblem::Corrupt};
        return result;
    }
    convert(picture.grey.data(), channels, stride, picture.grey.data(), w, h, ground);
    picture.grey.resize(w * h);
    return result;
}

}  // namespace pixmar::codecs
