/*
 * Turns a failed open, a refused layout or a failed import into one finished text that names the
 * file, and returns it without showing anything. scanRefusal sorts what opening for the scan gave:
 * an open error goes on to openRefusal, a failed reopening has its own sentence, and the rest goes
 * to layoutRefusal. layoutRefusal and importRefusal share one shape: a switch picks the reason,
 * and a common sentence is wrapped around it at the end.
 */
#include "run/PictureProblems.h"

#include <vector>

#include "base/Texts.h"
#include "import/LibraryDecoders.h"
#include "import/PictureFormat.h"

namespace pixmar {

std::string openRefusal(platform::Files& files, const std::string& fileName,
                        platform::FileError error) {
    std::vector<std::string> candidates;
    // The names are looked up only for an ambiguous name; with any other error the list goes on
    // empty.
    if (error == platform::FileError::Ambiguous) candidates = files.namesMatching(fileName);
    return texts::cannotOpenPicture(fileName, error, candidates);
}

// Meant for a check that found a problem: with None the reason stays empty and the sentence would
// still be built around it.
std::string layoutRefusal(const PictureInfo& info, const LayoutCheck& check) {
    std::string reason;
    switch (check.problem) {
        case LayoutProblem::None: break;
        case LayoutProblem::TooLargeToRead:
            // Returned at once, since this text takes the file name itself and must not be wrapped
            // again by notReadableBmp below.
            return texts::fileTooLargeToRead(info.fileName, check.fileSize, MaxBmpFileSize);
        case LayoutProblem::ShorterThanHeader: reason = texts::ShorterThanHeader; break;
        case LayoutProblem::LargerThanAnyBmp:
            reason = texts::largerThanAnyBmp(check.fileSize, MaxBmpFileSize);
            break;
        case LayoutProblem::NoSignature: reason = texts::NoBmSignature; break;
        case LayoutProblem::InfoHeaderNot40: reason = texts::InfoHeaderNot40; break;
        case LayoutProblem::NotEightBits: reason = texts::NotEightBits; break;
        case LayoutProblem::Compressed: reason = texts::Compressed; break;
        // In a classic 8-bit BMP the pixels follow a 14-byte file header, a 40-byte info header
        // and 256 palette entries of 4 bytes: 14 + 40 + 1024 = 1078.
        case LayoutProblem::PixelsNotAt1078: reason = texts::PixelsNotAt1078; break;
        case LayoutProblem::NarrowerThan320:
            reason = texts::narrowerThan320(info.width, check.fileValue);
            break;
        case LayoutProblem::HeightNotPositive:
            reason = texts::heightNotPositive(info.height, check.fileValue);
            break;
        case LayoutProblem::ShorterThanItsPixels:
            reason = texts::shorterThanItsPixels(check.fileSize, info.expectedSize);
            break;
    }
    return texts::notReadableBmp(info.fileName, reason);
}

std::string scanRefusal(platform::Files& files, const std::string& fileName,
                        const PictureInfo& info, const PictureOpening& opening) {
    // Without a default label, a compiler that warns about unhandled enumerators points here when
    // an outcome is added.
    switch (opening.outcome) {
        case PictureOpening::Ready:
        case PictureOpening::OtherLayout:
        case PictureOpening::Refused: break;
        case PictureOpening::OpenFailed: return openRefusal(files, fileName, opening.openError);
        case PictureOpening::ReopenFailed:
            return texts::cannotReopenPicture(fileName, opening.openError);
    }
    return layoutRefusal(info, opening.layout);
}

std::string importRefusal(const std::string& fileName, const imports::ImportedPicture& imported) {
    using imports::DecodeProblem;
    // What first and second hold depends on the problem, so each case passes on only the values
    // its own text takes.
    const imports::DecodeFailure& f = imported.failure;
    std::string reason;
    switch (f.problem) {
        case DecodeProblem::UnknownFormat:
        // A failure that carries no problem is told as an unknown format, so that no sentence is
        // built around an empty reason.
        case DecodeProblem::None: return texts::unknownPictureFormat(fileName);
        case DecodeProblem::NoDecoder:
            reason = texts::noDecoderModule(imports::decoderModuleName(imported.format),
                                            imports::formatName(imported.format));
            break;
        case DecodeProblem::Truncated: reason = texts::PictureTruncated; break;
        case DecodeProblem::Corrupt: reason = texts::PictureCorrupt; break;
        case DecodeProblem::TooLarge: reason = texts::pictureTooLarge(f.first, f.second); break;
        case DecodeProblem::NoPixels:
            reason = texts::pictureWithoutPixels(f.first, f.second);
            break;
        case DecodeProblem::UnsupportedHeader: reason = texts::unsupportedBmpHeader(f.first); break;
        case DecodeProblem::UnsupportedDepth: reason = texts::unsupportedDepth(f.first); break;
        case DecodeProblem::UnsupportedCompression:
            reason = texts::unsupportedBmpCompression(f.first);
            break;
        case DecodeProblem::UnsupportedMaxValue:
            reason = texts::unsupportedMaxValue(f.first);
            break;
        case DecodeProblem::CompressedDataCorrupt: reason = texts::CompressedDataCorrupt; break;
        case DecodeProblem::TooManyScans: reason = texts::tooManyScans(f.first); break;
        case DecodeProblem::UnsupportedPrecision:
            reason = texts::unsupportedJpegPrecision(f.first);
            break;
        case DecodeProblem::UnsupportedProcess:
            reason = texts::unsupportedJpegProcess(f.first);
            break;
    }
    return texts::cannotImportPicture(fileName, imports::formatName(imported.format), reason);
}

}  // namespace pixmar
