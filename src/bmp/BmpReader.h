// The picture file: a PC BMP, uncompressed, 8 bits per pixel.
//
//   offset   bytes  field                       use
//   0        2      "BM"                        checked
//   10       4      pixel data offset           must be 1078
//   14       4      info header size            must be 40
//   18       2      width, low 16 bits          `width` (signed 16-bit)
//   22       2      height, low 16 bits         `height` (signed 16-bit; bottom-up when positive)
//   28       2      bits per pixel              must be 8
//   30       4      compression                 must be 0
//   54       1024   palette: 256 x (blue, green, red, reserved)
//   1078     ...    pixels, one palette index each, bottom row first, rows of
//                   exactly `width` bytes
//
// Little-endian throughout. The high halves of width and height are ignored:
// only the low 16 bits count, so a stored width of 70000 reads as 4464.
// Every read goes through readHeaderByte: one positioning, one byte, 0 when no
// byte is there.
#pragma once

#include <cstdint>
#include <string>

#include "base/RunContext.h"
#include "platform/Services.h"

namespace pixmar {

inline constexpr std::int32_t PixelDataOffset = 1078;
// The file size field of a BMP has 32 bits: no BMP is larger.
inline constexpr std::uint64_t MaxBmpFileSize = 0xFFFFFFFFu;

// The picture name, whole, with ".bmp" appended whatever it ends with.
std::string makePictureFileName(const std::string& pictureName);

std::uint8_t readHeaderByte(platform::Files& files, std::uint32_t position);

// Width, height and the values derived from them that steer the scan.
PictureInfo describePicture(std::string fileName, std::uint8_t byte18, std::uint8_t byte19,
                            std::uint8_t byte22, std::uint8_t byte23);

// Why the scan cannot read a picture file, as the reader reports it; run/
// tells it in French (run/PictureProblems.h). In the order checked: the
// first that applies is the one reported.
enum class LayoutProblem {
    None,
    TooLargeToRead,        // larger than MaxBmpFileSize and not beginning with "BM"
    ShorterThanHeader,     // fewer than 54 bytes
    LargerThanAnyBmp,      // larger than MaxBmpFileSize, beginning with "BM"
    NoSignature,           // no "BM" at offset 0
    InfoHeaderNot40,       // an info header of another size
    NotEightBits,          // other bits per pixel
    Compressed,            // a compression code other than 0
    PixelsNotAt1078,       // a pixel data offset other than 1078 (a shorter palette)
    NarrowerThan320,       // `width` below 320
    HeightNotPositive,     // `height` 0 or negative
    ShorterThanItsPixels,  // fewer bytes than `expectedSize` (an interrupted copy)
};

struct LayoutCheck {
    LayoutProblem problem = LayoutProblem::None;
    std::uint64_t fileSize = 0;
    // The header's own 32-bit width (NarrowerThan320) or height
    // (HeightNotPositive), told beside the 16 bits that count; 0 otherwise.
    std::int32_t fileValue = 0;

    bool fits() const { return problem == LayoutProblem::None; }
    // Whether the problem is only that the file is of another layout than the
    // scan reads (another kind of picture, a BMP of other bits, header or
    // compression, narrower than 320 or without a positive height), which an
    // import can read instead. False for a file of the scan's layout cut
    // short, for one larger than any BMP, and for one that fits.
    bool otherLayout() const;
};

// Whether the scan can read the open file of `info`: the layout above, and
// at least as many bytes as its width and height call for.
LayoutCheck checkLayout(platform::Files& files, const PictureInfo& info);

// The information block, printed on the page from text row 16.
void showPictureInfo(platform::Video& video, const PictureInfo& info);
// The same with the file's own values, for a picture that was imported.
void showPictureInfo(platform::Video& video, const std::string& fileName, std::int64_t width,
                     std::int64_t height, std::uint64_t fileSize);

// Opens the picture `fileName`, reads its header into run.picture, shows the
// information block and leaves the file open for the scan, or tells why the
// picture cannot be used; no file is open then.
struct PictureOpening {
    enum Outcome {
        Ready,         // read, the information block shown, the file open for the scan
        OpenFailed,    // the file could not be opened: `openError`
        OtherLayout,   // a file of another layout (LayoutCheck::otherLayout): `layout`
        Refused,       // of the scan's layout but unusable: `layout`
        ReopenFailed,  // checked and shown, but not opened again for the scan: `openError`
    } outcome = Ready;
    platform::FileError openError = platform::FileError::None;
    LayoutCheck layout;
};
PictureOpening openScanPicture(RunContext& run, platform::Platform& platform,
                               const std::string& fileName);

}  // namespace pixmar
