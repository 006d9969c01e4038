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
#include <optional>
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

// Why the scan could not read this picture, or nothing when it can: a file
// that is not of the layout above, or that is shorter than the pixels its
// width and height call for (an interrupted copy).
std::optional<std::string> layoutProblem(platform::Files& files, const PictureInfo& info);

// Whether the problem of layoutProblem, if any, is only that the file is of
// another layout than the scan reads (another kind of picture, a BMP of other
// bits, header or compression, narrower than 320 or without a positive
// height), which an import can read instead. False for a file of the scan's
// layout cut short, or one larger than any BMP.
bool isOtherLayout(platform::Files& files, const PictureInfo& info);

// The information block, printed on the page from text row 16.
void showPictureInfo(platform::Video& video, const PictureInfo& info);
// The same with the file's own values, for a picture that was imported.
void showPictureInfo(platform::Video& video, const std::string& fileName, std::int64_t width,
                     std::int64_t height, std::uint64_t fileSize);

// Opens the picture `fileName`, reads its header, shows the information block
// and leaves the file open for the scan, telling apart why the picture cannot
// be used: a French message naming the file when it cannot be opened or is not
// of the layout above; no file is open then.
struct PictureOpening {
    enum Outcome {
        Ready,        // read, the information block shown, the file open for the scan
        OpenFailed,   // `openError`; `message` names the file
        OtherLayout,  // a file of another layout (isOtherLayout), closed; `message` says so
        Refused,      // of the scan's layout but unusable; `message` says why
    } outcome = Ready;
    platform::FileError openError = platform::FileError::None;
    std::string message;
};
PictureOpening openScanPicture(RunContext& run, platform::Platform& platform,
                               const std::string& fileName);

}  // namespace pixmar
