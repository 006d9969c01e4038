// WebP through libwebp: lossy and lossless, with or without alpha, and the
// first frame of an animation as the animation shows it (composed on its
// canvas by libwebp's own demuxer).
#include <sys/mman.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "backends/codecs/LibraryCodecs.h"

namespace pixmar::codecs {

namespace {

using imports::DecodeProblem;

DecodeProblem problemOf(VP8StatusCode status) {
    return status == VP8_STATUS_NOT_ENOUGH_DATA ? DecodeProblem::Truncated : DecodeProblem::Corrupt;
}

void convert(const std::uint8_t* in, int channels, std::size_t stride,
             imports::GreyPicture& picture, std::uint8_t ground) {
    const auto width = static_cast<std::size_t>(picture.width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(picture.height); ++y) {
        const std::uint8_t* p = in + y * stride;
        std::uint8_t* out = picture.grey.data() + y * width;
        for (std::size_t x = 0; x < width; ++x, p += channels)
            out[x] = channels == 4 ? imports::greyOnGround(p[0], p[1], p[2], p[3], ground)
                                   : imports::lumaOf(p[0], p[1], p[2]);
    }
}

// Zeroed pages of `size` bytes, all mapped when made.
class PopulatedBuffer {
public:
    explicit PopulatedBuffer(std::size_t size) : size_(size) {
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
    }
    ~PopulatedBuffer() {
        if (data_ != nullptr) ::munmap(data_, size_);
    }
    PopulatedBuffer(const PopulatedBuffer&) = delete;
    PopulatedBuffer& operator=(const PopulatedBuffer&) = delete;
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_;
};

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
    convert(canvas, 4, std::size_t{info.canvas_width} * 4, result.picture, ground);
    WebPAnimDecoderDelete(decoder);
    return result;
}

}  // namespace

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
    // The decoded pixels go into pages mapped at once, in one call, rather
    // than one fault at a time as libwebp's own buffer would take them.
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    // Where they cannot be mapped so, libwebp allocates them itself.
    PopulatedBuffer pixels(stride * static_cast<std::size_t>(height));
    if (pixels.data() != nullptr) {
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = pixels.data();
        config.output.u.RGBA.stride = static_cast<int>(stride);
        config.output.u.RGBA.size = pixels.size();
    }
    const VP8StatusCode decoded = WebPDecode(file.data(), file.size(), &config);
    if (decoded != VP8_STATUS_OK) {
        WebPFreeDecBuffer(&config.output);
        result.failure = {problemOf(decoded)};
        return result;
    }
    if (config.output.width != features.width || config.output.height != features.height) {
        WebPFreeDecBuffer(&config.output);
        result.failure = {DecodeProblem::Corrupt};
        return result;
    }
    result.picture = imports::whitePicture(features.width, features.height);
    const WebPRGBABuffer& rgba = config.output.u.RGBA;
    convert(rgba.rgba, channels, static_cast<std::size_t>(rgba.stride), result.picture, ground);
    WebPFreeDecBuffer(&config.output);
    return result;
}

}  // namespace pixmar::codecs
