/*
 * Opens a BMP for the scan, decides whether its layout is one the scan can use, and prints its
 * name and dimensions on the page. openScanPicture drives the rest: header bytes go through
 * describePicture into run.picture, checkLayout compares that with the file, and only a picture
 * that fits is shown, then reopened. The reads share the one open file and its position, so each
 * header read seeks first. Width and height count as signed 16-bit values throughout; the full
 * 32-bit fields are read only to explain a refusal.
 */
#include "bmp/BmpReader.h"

#include "base/TextFormat.h"
#include "base/Texts.h"
#include "base/Wrap.h"

namespace pixmar {

namespace {

// Reads from the highest byte down, so each shift makes room for the next lower one. The bytes 36
// 04 00 00 give 0x436 = 1078. The result holds at most 4 bytes.
std::uint32_t readLittleEndian(platform::Files& files, std::uint32_t position, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | readHeaderByte(files, position + static_cast<std::uint32_t>(i));
    return value;
}

// Declared ahead because both showPictureInfo overloads use it before its definition below.
void showPictureInfoLines(platform::Video& video, const std::string& fileName,
                          const std::string& width, const std::string& height,
                          const std::string& size);

}  // namespace

// The extension is added whatever the name holds: "photo.jpg" becomes "photo.jpg.bmp".
std::string makePictureFileName(const std::string& pictureName) { return pictureName + ".bmp"; }

// Moves the shared file position, so code that was reading in sequence must seek again afterwards.
std::uint8_t readHeaderByte(platform::Files& files, std::uint32_t position) {
    files.seekTo(position);
    return files.readByte();
}

PictureInfo describePicture(std::string fileName, std::uint8_t byte18, std::uint8_t byte19,
                            std::uint8_t byte22, std::uint8_t byte23) {
    PictureInfo info;
    info.fileName = std::move(fileName);
    // Only the low 16 bits count: 64 + 256 × 1 = 320, while a high byte of 128 or more makes the
    // value negative.
    info.width = wrap16(byte18 + 256 * byte19);
    info.height = wrap16(byte22 + 256 * byte23);
    // Whole canvas widths in the picture, rounded down: with a canvas of 320, a width of 800 gives
    // 2, and one below 320 gives 0.
    info.scale = static_cast<std::int16_t>(nonNegativeQuotient(info.width, platform::CanvasWidth));
    // One byte per pixel after the header and palette. The product is formed in 64 bits; two
    // 16-bit factors keep it near 2^30 at most, so the wrap does not alter it.
    info.expectedSize = wrap32(std::int64_t{info.width} * info.height + PixelDataOffset);
    info.offsetLimit = wrap32(std::int64_t{info.scale} * platform::VisibleBytes);
    return info;
}

// Returns the first problem found, so the order of the tests decides which message a file with
// several gets. info must already describe the same open file.
LayoutCheck checkLayout(platform::Files& files, const PictureInfo& info) {
    LayoutCheck check;
    check.fileSize = files.size();
    auto beginsAsBmp = [&files] {
        return readHeaderByte(files, 0) == 'B' && readHeaderByte(files, 1) == 'M';
    };
    // The header's own 32-bit values, to be told beside the 16 bits that count.
    auto fileValue = [&files](std::uint32_t position) {
        // Made signed so that a negative height in the file is told as negative.
        return static_cast<std::int32_t>(readLittleEndian(files, position, 4));
    };
    auto problem = [&]() -> LayoutProblem {
        // A file larger than any picture read, which does not even begin as a
        // BMP does (a JPEG of 5 GB), is told as too large, not as a BMP.
        if (check.fileSize > MaxBmpFileSize && !beginsAsBmp()) return LayoutProblem::TooLargeToRead;
        // From here on the header's 54 bytes are known to exist, so the field reads below stay
        // inside the file.
        if (check.fileSize < 54) return LayoutProblem::ShorterThanHeader;
        if (check.fileSize > MaxBmpFileSize) return LayoutProblem::LargerThanAnyBmp;
        if (!beginsAsBmp()) return LayoutProblem::NoSignature;
        if (readLittleEndian(files, 14, 4) != 40) return LayoutProblem::InfoHeaderNot40;
        if (readLittleEndian(files, 28, 2) != 8) return LayoutProblem::NotEightBits;
        if (readLittleEndian(files, 30, 4) != 0) return LayoutProblem::Compressed;
        // 14 bytes of file header, 40 of information header and 256 palette entries of 4 bytes
        // make 1078.
        if (readLittleEndian(files, 10, 4) != static_cast<std::uint32_t>(PixelDataOffset))
            return LayoutProblem::PixelsNotAt1078;
        if (info.width < platform::CanvasWidth) {
            check.fileValue = fileValue(18);
            return LayoutProblem::NarrowerThan320;
        }
        if (info.height <= 0) {
            check.fileValue = fileValue(22);
            return LayoutProblem::HeightNotPositive;
        }
        // Width and height are positive here, so the expected size is too.
        if (check.fileSize < static_cast<std::uint64_t>(info.expectedSize))
            return LayoutProblem::ShorterThanItsPixels;
        return LayoutProblem::None;
    };
    check.problem = problem();
    return check;
}

// True where the file may be a sound picture in a form the scan does not take, false where it
// fits, is too large or is cut short. openScanPicture turns this into OtherLayout or Refused.
bool LayoutCheck::otherLayout() const {
    switch (problem) {
        case LayoutProblem::ShorterThanHeader:
        case LayoutProblem::NoSignature:
        case LayoutProblem::InfoHeaderNot40:
        case LayoutProblem::NotEightBits:
        case LayoutProblem::Compressed:
        case LayoutProblem::PixelsNotAt1078:
        case LayoutProblem::NarrowerThan320:
        case LayoutProblem::HeightNotPositive: return true;
        case LayoutProblem::None:
        case LayoutProblem::TooLargeToRead:
        case LayoutProblem::LargerThanAnyBmp:
        case LayoutProblem::ShorterThanItsPixels: return false;
    }
    return false;
}

// Shows the size computed from the dimensions, not the file's real length, so extra bytes at its
// end do not appear.
void showPictureInfo(platform::Video& video, const PictureInfo& info) {
    showPictureInfoLines(video, info.fileName, numberField16(info.width),
                         numberField16(info.height), numberField32(info.expectedSize));
}

// For a caller that has its own dimensions and size; the size shown is the one passed in.
void showPictureInfo(platform::Video& video, const std::string& fileName, std::int64_t width,
                     std::int64_t height, std::uint64_t fileSize) {
    showPictureInfoLines(video, fileName, numberField(width, 6), numberField(height, 6),
                         numberField(static_cast<std::int64_t>(fileSize), 12));
}

namespace {
void showPictureInfoLines(platform::Video& video, const std::string& fileName,
                          const std::string& width, const std::string& height,
                          const std::string& size) {
    // A blank and 34 shades make 35 columns, the same as the credit line's 1 + 3 + 28 + 3; a
    // change to one must follow in the other.
    const std::string box = " " + std::string(34, texts::MediumShade);
    const std::string shades3(3, texts::MediumShade);
    auto line = [&video](const std::string& text) {
        video.printText(text);
        video.newLine();
    };
    video.setCursor(16, 0);
    line(box);
    line(" " + shades3 + std::string(texts::InfoCredit) + shades3);
    line(box);
    video.newLine();
    // The name in lower case, however it was typed or is written on disk: the
    // block is part of a short picture's GROB, and files that calculators
    // already hold show it so.
    line(cutToMaxText(std::string(texts::InfoFileLabel) + asciiLower(fileName)));
    line(cutToMaxText(std::string(texts::InfoSizeLabel) + width +
                      std::string(texts::InfoSizeSeparator) + height));
    line(cutToMaxText(std::string(texts::InfoBytesLabel) + size +
                      std::string(texts::InfoBytesUnit)));
}
}  // namespace

// On success the picture is left open for the scan and the outcome keeps its default. A refused
// picture is closed here, but run.picture already describes it.
PictureOpening openScanPicture(RunContext& run, platform::Platform& platform,
                               const std::string& fileName) {
    platform::Files& files = platform.files;
    PictureOpening opening;
    if (platform::FileError error = files.openExisting(fileName);
        error != platform::FileError::None) {
        opening.outcome = PictureOpening::OpenFailed;
        opening.openError = error;
        return opening;
    }
    // The upper halves of the two fields, at 20 and 24, are left out here, which is how 65600
    // becomes 64.
    std::uint8_t b18 = readHeaderByte(files, 18);
    std::uint8_t b19 = readHeaderByte(files, 19);
    std::uint8_t b22 = readHeaderByte(files, 22);
    std::uint8_t b23 = readHeaderByte(files, 23);
    run.picture = describePicture(fileName, b18, b19, b22, b23);
    opening.layout = checkLayout(files, run.picture);
    if (!opening.layout.fits()) {
        opening.outcome =
            opening.layout.otherLayout() ? PictureOpening::OtherLayout : PictureOpening::Refused;
        files.closeFile();
        return opening;
    }
    // Printed only after the check, so a refused picture puts nothing on the page.
    showPictureInfo(platform.video, run.picture);
    // The picture is closed and opened again for the scan: the classic path's
    // sequence of file operations.
    files.closeFile();
    // The second opening can fail although the first succeeded; the information block is then
    // already on the page.
    if (platform::FileError error = files.openExisting(fileName);
        error != platform::FileError::None) {
        opening.outcome = PictureOpening::ReopenFailed;
        opening.openError = error;
    }
    return opening;
}

}  // namespace pixmar
