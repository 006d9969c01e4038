/*
 * Makes PNG, JPEG, GIF and WebP bytes in memory from small pictures, and edits finished PNG and
 * JPEG bytes into unusual ones. PNG and GIF read palette indices straight from an IndexedPicture,
 * while JPEG and WebP ask a ColourPicture for each pixel; colourPictureOf leads from the first
 * kind to the second. An encoder sets up its library's object, hands over the pixels, closes the
 * stream and copies or returns the bytes only after that. The functions share no state.
 */
#include "support/Encoders.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace pixmar::testing {

// The lambda holds its own copy of the picture, so the result stays valid after p is gone.
ColourPicture colourPictureOf(const IndexedPicture& p) {
    return {p.width, p.height, [p](int x, int y) { return p.palette[p.index(x, y)]; }};
}

namespace {

// libpng does not allow its error handler to return, and encodePng sets up no setjmp, so a failure
// ends the process.
[[noreturn]] void pngFailed(png_structp, png_const_charp message) {
    std::fprintf(stderr, "libpng could not write the test picture: %s\n", message);
    std::abort();
}

void appendPng(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void flushPng(png_structp) {}

}  // namespace

Bytes encodePng(const IndexedPicture& p, const PngSettings& settings) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendPng, flushPng);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height),
                 settings.bitDepth, settings.colourType,
                 settings.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    for (const Rgba& c : p.palette) {
        palette.push_back({c.red, c.green, c.blue});
        alphas.push_back(c.alpha);
    }
    const int most = (1 << settings.bitDepth) - 1;
    // Rounds to the nearest level: at 4 bits most is 15, and 128 gives (1920 + 127) / 255 = 8. At
    // 8 bits v comes back unchanged; at 16 bits 255 becomes 65535.
    auto scaled = [&](int v) { return settings.bitDepth == 16 ? v * 257 : (v * most + 127) / 255; };
    if (settings.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (settings.transparency)
            png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    } else if (settings.transparency) {
        // The key is scaled just as the palette's colours are for the pixels, so the two match
        // exactly. libpng uses gray for grey pictures and the other three for RGB.
        png_color_16 key{};
        key.gray = static_cast<png_uint_16>(scaled(p.palette[0].red));
        key.red = static_cast<png_uint_16>(scaled(p.palette[0].red));
        key.green = static_cast<png_uint_16>(scaled(p.palette[0].green));
        key.blue = static_cast<png_uint_16>(scaled(p.palette[0].blue));
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    if (settings.bitDepth == 16) png_set_swap(png);  // the rows below are little-endian
    // The rows hold one byte per sample even below 8 bits and libpng packs them: 10 pixels at 1
    // bit take 10 bytes here, 2 in the file.
    if (settings.bitDepth < 8) png_set_packing(png);

    // All rows are kept until the end because Adam7 goes over the picture several times;
    // png_write_image runs those passes itself.
    std::vector<std::vector<png_byte>> rows;
    for (int y = 0; y < p.height; ++y) {
        std::vector<png_byte> row;
        // Adds one sample, low byte first at 16 bits. Scaling by 257 gives two equal bytes, such
        // as C8 C8 for 200, so the byte order shows only in grey16 samples.
        auto sample = [&](int v) {
            const int s = scaled(v);
            row.push_back(static_cast<png_byte>(s & 0xFF));
            if (settings.bitDepth == 16) row.push_back(static_cast<png_byte>(s >> 8));
        };
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t index = p.index(x, y);
            const Rgba& c = p.palette[index];
            switch (settings.colourType) {
                case PNG_COLOR_TYPE_PALETTE: row.push_back(index); break;
                case PNG_COLOR_TYPE_GRAY:
                    if (settings.grey16) {
                        // This adds two bytes per pixel whatever the bit depth, so grey16 needs a
                        // bitDepth of 16. 0x1234 goes in as 34 12, and png_set_swap turns it round
                        // for the file.
                        const std::uint16_t v = settings.grey16(x, y);
                        row.insert(row.end(), {static_cast<png_byte>(v & 0xFF),
                                               static_cast<png_byte>(v >> 8)});
                    } else {
                        sample(c.red);
                    }
                    break;
                case PNG_COLOR_TYPE_GRAY_ALPHA: sample(c.red), sample(c.alpha); break;
                case PNG_COLOR_TYPE_RGB: sample(c.red), sample(c.green), sample(c.blue); break;
                default: sample(c.red), sample(c.green), sample(c.blue), sample(c.alpha); break;
            }
        }
        rows.push_back(std::move(row));
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes encodeJpeg(const ColourPicture& p, const JpegSettings& settings) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // A null buffer and a size of 0 make libjpeg allocate the output itself and grow it as needed.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(p.width);
    cinfo.image_height = static_cast<JDIMENSION>(p.height);
    const int components = settings.space == JpegSettings::Grey        ? 1
                           : settings.space == JpegSettings::AdobeCmyk ? 4
                                                                       : 3;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so it is set before them. They would store RGB input
    // as YCbCr, hence the override for Rgb that follows.
    jpeg_set_defaults(&cinfo);
    if (settings.space == JpegSettings::Rgb) jpeg_set_colorspace(&cinfo, JCS_RGB);
    if (settings.space == JpegSettings::AdobeCmyk) jpeg_set_colorspace(&cinfo, JCS_CMYK);
    jpeg_set_quality(&cinfo, settings.quality, TRUE);
    // The scan script depends on the component count and the stored colour space, so it is chosen
    // after both are settled.
    if (settings.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline.
    if (!settings.exif.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, settings.exif.data(),
                          static_cast<unsigned>(settings.exif.size()));
    std::vector<JSAMPLE> row(static_cast<std::size_t>(p.width * components));
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < p.width; ++x) {
            const Rgba c = p.colour(x, y);
            JSAMPLE* s = &row[static_cast<std::size_t>(x * components)];
            if (components == 1) {
                s[0] = c.red;
            } else if (components == 3) {
                s[0] = c.red, s[1] = c.green, s[2] = c.blue;
            } else {
                // Inks 255 - colour, stored inverted: the colour itself; no black ink (255).
                s[0] = c.red, s[1] = c.green, s[2] = c.blue, s[3] = 255;
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    // Destroying the compressor does not release the output memory, so it is freed here, once
    // copied.
    std::free(buffer);
    return out;
}

namespace {

int appendGif(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// A GIF colour table has a power of two of entries, at least 2: five colours give a table of 8
// whose last three are black. The caller has to free the map.
ColorMapObject* colourMap(const IndexedPicture& p) {
    int size = 2;
    while (size < static_cast<int>(p.palette.size())) size *= 2;
    std::vector<GifColorType> colours(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < p.palette.size(); ++i)
        colours[i] = {p.palette[i].red, p.palette[i].green, p.palette[i].blue};
    return GifMakeMapObject(size, colours.data());
}

}  // namespace

Bytes encodeGif(int screenWidth, int screenHeight, const std::vector<GifFrame>& frames) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendGif, &error);
    if (gif == nullptr) throw std::runtime_error("giflib could not open");
    // Asks for GIF89a, which the graphics control extension belongs to. The version is written
    // with the screen descriptor, so this comes first.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = colourMap(frames.front().picture);
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, global);
    for (const GifFrame& f : frames) {
        // A frame without a transparent index gets no control block, and so no delay either. The
        // block applies to the image that follows it, so it goes before the image descriptor.
        if (f.transparentIndex >= 0) {
            GraphicsControlBlock control{};
            control.DisposalMode = DISPOSAL_UNSPECIFIED;
            control.DelayTime = 10;
            control.TransparentColor = f.transparentIndex;
            GifByteType extension[4];
            const std::size_t n = EGifGCBToExtension(&control, extension);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), extension);
        }
        ColorMapObject* local = colourMap(f.picture);
        EGifPutImageDesc(gif, f.left, f.top, f.picture.width, f.picture.height, f.interlaced,
                         local);
        // giflib writes lines in the order it gets them, so the interlacing is done here. For 10
        // rows the passes take 0 8, then 4, then 2 6, then 1 3 5 7 9.
        const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
        std::vector<GifPixelType> line(static_cast<std::size_t>(f.picture.width));
        for (int pass = 0; pass < (f.interlaced ? 4 : 1); ++pass)
            for (int y = f.interlaced ? starts[pass] : 0; y < f.picture.height;
                 y += f.interlaced ? steps[pass] : 1) {
                for (int x = 0; x < f.picture.width; ++x)
                    line[static_cast<std::size_t>(x)] = f.picture.index(x, y);
                EGifPutLine(gif, line.data(), f.picture.width);
            }
        GifFreeMapObject(local);
    }
    GifFreeMapObject(global);
    // Closing sends the trailer through appendGif and frees gif, so out is complete only after
    // this.
    EGifCloseFile(gif, &error);
    return out;
}

namespace {

std::vector<std::uint8_t> rgbaOf(const ColourPicture& p) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Rgba c = p.colour(x, y);
            rgba.insert(rgba.end(), {c.red, c.green, c.blue, c.alpha});
        }
    return rgba;
}

}  // namespace

Bytes encodeWebp(const ColourPicture& p, bool lossless, bool alpha) {
    std::vector<std::uint8_t> rgba = rgbaOf(p);
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (alpha) {
        size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), p.width, p.height, p.width * 4, &data)
                        : WebPEncodeRGBA(rgba.data(), p.width, p.height, p.width * 4, 95, &data);
    } else {
        std::vector<std::uint8_t> rgb;
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        size = lossless ? WebPEncodeLosslessRGB(rgb.data(), p.width, p.height, p.width * 3, &data)
                        : WebPEncodeRGB(rgb.data(), p.width, p.height, p.width * 3, 95, &data);
    }
    if (size == 0) throw std::runtime_error("libwebp could not encode");
    Bytes out(data, data + size);
    WebPFree(data);
    return out;
}

// There must be at least one frame, as the first sets the canvas size. Frames are added by start
// time: three start at 0, 100 and 200.
Bytes encodeAnimatedWebp(const std::vector<ColourPicture>& frames) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder =
        WebPAnimEncoderNew(frames.front().width, frames.front().height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const ColourPicture& f : frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        // Set before the import, which fills either the ARGB or the YUV planes according to it;
        // lossless coding works on ARGB.
        picture.use_argb = 1;
        picture.width = f.width;
        picture.height = f.height;
        std::vector<std::uint8_t> rgba = rgbaOf(f);
        WebPPictureImportRGBA(&picture, rgba.data(), f.width * 4);
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // The call without a picture ends the stream and so gives the last frame its length: after
    // three frames timestamp is 300.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    Bytes out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

// The value fills the first half of a 4-byte field: orientation 6 is stored as 06 00 00 00. The
// directory's offset of 8 counts from "II", not from "Exif".
std::vector<std::uint8_t> exifOrientation(std::uint16_t orientation) {
    // "II", 42, directory at 8; one entry: tag 0x0112, SHORT, count 1, the value; no next directory.
    return {'E',
            'x',
            'i',
            'f',
            0,
            0,
            'I',
            'I',
            42,
            0,
            8,
            0,
            0,
            0,
            1,
            0,
            0x12,
            0x01,
            3,
            0,
            1,
            0,
            0,
            0,
            static_cast<std::uint8_t>(orientation),
            static_cast<std::uint8_t>(orientation >> 8),
            0,
            0,
            0,
            0,
            0,
            0};
}

Bytes withPngDimensions(Bytes png, std::uint32_t width, std::uint32_t height) {
    // Signature (8), IHDR length (4) and type (4) at 12, width at 16, height at
    // 20, the rest of the header to 28, its CRC at 29.
    auto put32 = [&png](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put32(16, width);
    put32(20, height);
    // The CRC covers the chunk's type and its 13 data bytes, 17 from offset 12, but not the
    // length. Both dimensions must be in place before it is taken.
    const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
    put32(29, crc);
    return png;
}

// The input must hold a scan and end with FF D9, since its last two bytes are dropped without a
// look.
Bytes withLastScanRepeated(const Bytes& jpeg, int times) {
    // The last start-of-scan marker (FF DA): entropy-coded data stuffs every
    // FF it holds, so none follows it before the end-of-image marker (FF D9).
    std::size_t last = jpeg.size() - 2;
    while (last > 0 && !(jpeg[last] == 0xFF && jpeg[last + 1] == 0xDA)) --last;
    // The copy starts at the marker, so each repeat carries its own scan header. With times 2 the
    // scan is there three times.
    const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(last), jpeg.end() - 2);
    Bytes out(jpeg.begin(), jpeg.end() - 2);
    for (int i = 0; i < times; ++i) out.insert(out.end(), scan.begin(), scan.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

}  // namespace pixmar::testing
