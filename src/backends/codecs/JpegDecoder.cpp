// JPEG through libjpeg-turbo: baseline and progressive, grey, YCbCr, RGB and
// CMYK (Adobe's inverted form included), reduced in the DCT.
//
// The grey of a YCbCr picture is its Y channel: JFIF's Y is the Rec. 601 luma
// of the coded red, green and blue, so the chroma is never reconstructed.
// The picture is decoded at M/8 of its size, M from 1 to 8 the smallest that
// still gives at least the size the picture takes once fitted into the raster;
// a 12-megapixel photo for a raster of 318 x 198 is read at 1/8, where the
// inverse DCT keeps only each block's mean.
#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "backends/codecs/LibraryCodecs.h"

namespace pixmar::codecs {

namespace {

using imports::DecodeProblem;

// What a decode changes, outside the function that calls setjmp (see
// PngDecoder.cpp); the error manager comes first so that libjpeg's pointer
// to it is a pointer to the whole job.
struct JpegJob {
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    bool cutShort = false;    // libjpeg met the end of the data before the end of the picture
    bool badEntropy = false;  // the entropy-coded data broke off at a marker or held a bad code
    imports::DecodeFailure refusal;  // why libjpeg stopped, where it says more than "corrupt"
    std::vector<std::uint8_t> row;
    imports::LibraryDecodeResult result;
    std::span<const std::uint8_t> file;
    std::size_t handedOut = 0;                      // the bytes of the file given to libjpeg so far
    imports::FileReadProgress* fileRead = nullptr;  // told how far the file is read
};

JpegJob& jobOf(j_common_ptr cinfo) { return *reinterpret_cast<JpegJob*>(cinfo->err); }

// The scans a progressive file may have. Each scan is a pass over every
// coefficient of the picture, whatever few bytes it holds: a file of one
// refinement scan repeated would otherwise cost minutes. Real encoders write
// about ten.
constexpr int MaxScans = 1000;

[[noreturn]] void onError(j_common_ptr cinfo) {
    JpegJob& job = jobOf(cinfo);
    const int code = cinfo->err->msg_code;
    const int value = cinfo->err->msg_parm.i[0];
    // 12 and 16 bits are kinds of JPEG (extended and lossless); any other
    // precision is a damaged header.
    if (code == JERR_BAD_PRECISION && (value == 12 || value == 16))
        job.refusal = {DecodeProblem::UnsupportedPrecision, value};
    else if (code == JERR_SOF_UNSUPPORTED)
        job.refusal = {DecodeProblem::UnsupportedProcess, value};
    std::longjmp(job.jump, 1);
}
// Warnings (level -1) and traces are never shown. A warning that the data
// ended means a cut file; one that a segment's entropy-coded data ended early
// or held an invalid code, a damaged one.
void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF) jobOf(cinfo).cutShort = true;
    if (code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE) jobOf(cinfo).badEntropy = true;
}
void onOutput(j_common_ptr) {}

// Called as the input is consumed, scan after scan.
void onProgress(j_common_ptr cinfo) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > MaxScans) {
        JpegJob& job = jobOf(cinfo);
        job.refusal = {DecodeProblem::TooManyScans, MaxScans};
        std::longjmp(job.jump, 1);
    }
}

// The file goes to libjpeg a stretch at a time, where jpeg_mem_src gives it
// all at once, so that the pages it has read can be given back as it goes;
// the data ends as jpeg_mem_src ends it: a warning, then an end of image.
constexpr std::size_t StretchBytes = 64 * 1024;

boolean nextStretch(j_decompress_ptr cinfo) {
    JpegJob& job = jobOf(reinterpret_cast<j_common_ptr>(cinfo));
    // Called once the stretch handed out is read or skipped.
    if (job.fileRead != nullptr) job.fileRead->readUpTo(job.handedOut);
    if (job.handedOut < job.file.size()) {
        const std::size_t n = std::min(StretchBytes, job.file.size() - job.handedOut);
        cinfo->src->next_input_byte = job.file.data() + job.handedOut;
        cinfo->src->bytes_in_buffer = n;
        job.handedOut += n;
        return TRUE;
    }
    static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = endOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

// The smallest M/8 that keeps the decoded picture at least as large as the
// fitted one, side by side in the stored orientation.
unsigned scaleEighths(std::uint64_t width, std::uint64_t height, imports::RasterSize raster,
                      bool axesSwapped) {
    const imports::RasterSize fitted = axesSwapped ? imports::fittedSize(height, width, raster)
                                                   : imports::fittedSize(width, height, raster);
    const auto needWidth = static_cast<std::uint64_t>(axesSwapped ? fitted.height : fitted.width);
    const auto needHeight = static_cast<std::uint64_t>(axesSwapped ? fitted.width : fitted.height);
    for (unsigned m = 1; m < 8; ++m)
        if ((width * m + 7) / 8 >= needWidth && (height * m + 7) / 8 >= needHeight) return m;
    return 8;
}

void convertRow(const JSAMPLE* in, J_COLOR_SPACE space, bool adobe, std::uint8_t* out,
                std::size_t width) {
    switch (space) {
        case JCS_GRAYSCALE:
            for (std::size_t x = 0; x < width; ++x) out[x] = in[x];
            break;
        case JCS_RGB:
            for (std::size_t x = 0; x < width; ++x, in += 3)
                out[x] = imports::lumaOf(in[0], in[1], in[2]);
            break;
        default:
            // CMYK: Adobe's files store 255 - ink, others the ink itself.
            for (std::size_t x = 0; x < width; ++x, in += 4) {
                auto clear = [adobe](JSAMPLE v) -> std::uint32_t { return adobe ? v : 255u - v; };
                const std::uint32_t k = clear(in[3]);
                out[x] =
                    imports::lumaOf((clear(in[0]) * k + 127) / 255, (clear(in[1]) * k + 127) / 255,
                                    (clear(in[2]) * k + 127) / 255);
            }
            break;
    }
}

// True when the file holds more than MaxScans start-of-scan markers, counted
// as libjpeg meets them: marker segments skipped by their length, and the
// entropy-coded data after each scan's header up to the next marker (an FF
// that is neither a stuffed FF 00 nor a restart, FF D0 to FF D7). A file of
// too many scans is so refused before any is decoded, whatever its size.
bool hasTooManyScans(std::span<const std::uint8_t> file, imports::FileReadProgress* progress) {
    const std::size_t size = file.size();
    std::size_t at = 2;  // past the start of image
    int scans = 0;
    std::size_t told = 0;
    auto tell = [&] {
        if (progress != nullptr && at >= told + StretchBytes) progress->readUpTo(told = at);
    };
    while (at + 1 < size) {
        tell();
        if (file[at] != 0xFF) return false;  // libjpeg's own reading tells what is wrong
        const std::uint8_t marker = file[at + 1];
        at += 2;
        if (marker == 0xFF) {  // fill bytes before a marker
            --at;
            continue;
        }
        if (marker == 0xD9) return false;                                    // end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (at + 1 >= size) return false;
        at += (std::size_t{file[at]} << 8) | file[at + 1];
        if (marker != 0xDA) continue;
        if (++scans > MaxScans) return true;
        // The scan's entropy-coded data.
        while (at + 1 < size) {
            const auto* ff = static_cast<const std::uint8_t*>(
                std::memchr(file.data() + at, 0xFF, size - at - 1));
            if (ff == nullptr) return false;
            at = static_cast<std::size_t>(ff - file.data());
            tell();
            const std::uint8_t next = file[at + 1];
            if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) break;
            at += 2;
        }
    }
    return false;
}

bool readJpeg(JpegJob& job, jpeg_decompress_struct& cinfo, std::span<const std::uint8_t> file,
              imports::RasterSize raster, bool axesSwapped) {
    if (setjmp(job.jump)) return false;
    jpeg_create_decompress(&cinfo);
    job.progress.progress_monitor = onProgress;
    cinfo.progress = &job.progress;
    // Memory beyond the import's limit is an error, never a file on disk.
    cinfo.mem->max_memory_to_use = static_cast<long>(imports::MaxDecodeBytes);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    job.file = file;
    job.handedOut = std::min(StretchBytes, file.size());
    cinfo.src->bytes_in_buffer = job.handedOut;
    cinfo.src->fill_input_buffer = nextStretch;
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    job.result.fileWidth = cinfo.image_width;
    job.result.fileHeight = cinfo.image_height;

    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_YCbCr: cinfo.out_color_space = JCS_GRAYSCALE; break;
        case JCS_RGB: cinfo.out_color_space = JCS_RGB; break;
        case JCS_CMYK:
        case JCS_YCCK: cinfo.out_color_space = JCS_CMYK; break;
        default: return false;
    }
    cinfo.scale_num = scaleEighths(cinfo.image_width, cinfo.image_height, raster, axesSwapped);
    cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&cinfo);

    // What the decode holds: the grey picture, one row, and for a progressive
    // file every DCT coefficient of the whole picture (64 of 2 bytes a block).
    std::uint64_t held = imports::decodeBytes(cinfo.output_width, cinfo.output_height, 1) +
                         std::uint64_t{cinfo.output_width} * 4;
    if (jpeg_has_multiple_scans(&cinfo))
        for (int c = 0; c < cinfo.num_components; ++c)
            held += imports::decodeBytes(cinfo.comp_info[c].width_in_blocks,
                                         cinfo.comp_info[c].height_in_blocks, 128);
    job.result.failure = imports::sizeProblem(cinfo.image_width, cinfo.image_height, held);
    if (job.result.failure.failed()) return true;

    jpeg_start_decompress(&cinfo);
    const std::size_t width = cinfo.output_width;
    job.result.picture = imports::whitePicture(static_cast<std::int32_t>(cinfo.output_width),
                                               static_cast<std::int32_t>(cinfo.output_height));
    job.row.resize(width * static_cast<std::size_t>(cinfo.output_components));
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t y = cinfo.output_scanline;
        JSAMPROW row = job.row.data();
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return false;
        convertRow(job.row.data(), cinfo.out_color_space, cinfo.saw_Adobe_marker,
                   job.result.picture.grey.data() + y * width, width);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

imports::LibraryDecodeResult decodeJpeg(std::span<const std::uint8_t> file,
                                        imports::RasterSize raster, bool axesSwapped,
                                        imports::FileReadProgress* progress) {
    JpegJob job;
    job.fileRead = progress;
    if (hasTooManyScans(file, progress)) {
        job.result.failure = {DecodeProblem::TooManyScans, MaxScans};
        return std::move(job.result);
    }
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&job.errors);
    job.errors.error_exit = onError;
    job.errors.emit_message = onMessage;
    job.errors.output_message = onOutput;
    const bool read = readJpeg(job, cinfo, file, raster, axesSwapped);
    jpeg_destroy_decompress(&cinfo);
    if (!read || job.cutShort || job.badEntropy) {
        job.result.picture = {};
        if (job.refusal.failed())
            job.result.failure = job.refusal;
        else if (job.cutShort)
            job.result.failure = {DecodeProblem::Truncated};
        else if (job.badEntropy)
            job.result.failure = {DecodeProblem::CompressedDataCorrupt};
        else
            job.result.failure = {DecodeProblem::Corrupt};
    }
    return std::move(job.result);
}

}  // namespace pixmar::codecs
