#include "run/PictureInput.h"

#include <utility>

#include "base/Texts.h"
#include "bmp/BmpReader.h"
#include "import/ImportPicture.h"

namespace pixmar {

namespace {

using platform::FileError;

bool endsWithBmp(const std::string& name) {
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".bmp") == 0;
}

std::string importFailure(const std::string& fileName, const imports::ImportedPicture& imported) {
    using imports::DecodeProblem;
    const imports::DecodeFailure& f = imported.failure;
    std::string reason;
    switch (f.problem) {
        case DecodeProblem::UnknownFormat:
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

std::string openFailure(platform::Files& files, const std::string& fileName, FileError error) {
    std::vector<std::string> candidates;
    if (error == FileError::Ambiguous) candidates = files.namesMatching(fileName);
    return texts::cannotOpenPicture(fileName, error, candidates);
}

std::optional<std::string> importPictureFile(RunContext& run, platform::Platform& platform,
                                             MemoryPicture& memory, const std::string& fileName,
                                             imports::LibraryDecoders* decoders) {
    platform::Files& files = platform.files;
    if (FileError error = files.openExisting(fileName); error != FileError::None)
        return openFailure(files, fileName, error);
    const std::uint64_t fileSize = files.size();
    imports::ImportedPicture imported =
        imports::importPicture(files.contents(), run.options.sizeScheme, decoders);
    files.closeFile();
    if (!imported.ok()) return importFailure(fileName, imported);

    const std::vector<std::uint8_t>& bmp = imported.bmp;
    run.picture = describePicture(fileName, bmp[18], bmp[19], bmp[22], bmp[23]);
    showPictureInfo(platform.video, fileName, imported.width, imported.height, fileSize);
    memory.openInMemory(std::move(imported.bmp));
    return std::nullopt;
}

}  // namespace

std::string withoutExtension(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot <= start) return name;
    return name.substr(0, dot);
}

std::optional<std::string> readPictureInput(RunContext& run, platform::Platform& platform,
                                            MemoryPicture& memory,
                                            imports::LibraryDecoders* decoders) {
    platform::Files& files = platform.files;
    const std::string bmpName = makePictureFileName(run.pictureName);
    run.outputStem = run.pictureName;

    // The name with ".bmp": the classic form, which the scan reads when it can.
    std::string fileName = bmpName;
    FileError bmpError = FileError::None;
    if (!run.options.fit) {
        PictureOpening opening = openScanPicture(run, platform, bmpName);
        if (opening.outcome == PictureOpening::Ready) return std::nullopt;
        if (opening.outcome == PictureOpening::Refused) return opening.message;
        if (opening.outcome == PictureOpening::OpenFailed) {
            if (opening.openError != FileError::NotFound) return opening.message;
            bmpError = FileError::NotFound;
        }
    } else {
        bmpError = files.openExisting(bmpName);
        files.closeFile();
        if (bmpError != FileError::None && bmpError != FileError::NotFound)
            return openFailure(files, bmpName, bmpError);
    }

    // A directory of the picture's own name is no picture: it is told as the
    // name with ".bmp" missing.
    auto isMissing = [](FileError e) {
        return e == FileError::NotFound || e == FileError::IsDirectory;
    };
    auto bothMissing = [&] {
        std::string message = openFailure(files, bmpName, FileError::NotFound);
        if (endsWithBmp(run.pictureName) || withoutExtension(run.pictureName) != run.pictureName)
            message += texts::nameAsGivenMissing(run.pictureName);
        return message;
    };

    // No such file: the name as given.
    if (bmpError == FileError::NotFound) {
        fileName = run.pictureName;
        run.outputStem = withoutExtension(run.pictureName);
        if (!run.options.fit) {
            PictureOpening opening = openScanPicture(run, platform, fileName);
            if (opening.outcome == PictureOpening::Ready) return std::nullopt;
            if (opening.outcome == PictureOpening::Refused) return opening.message;
            if (opening.outcome == PictureOpening::OpenFailed && !isMissing(opening.openError))
                return opening.message;
            if (opening.outcome == PictureOpening::OpenFailed) return bothMissing();
        } else {
            const FileError error = files.openExisting(fileName);
            files.closeFile();
            if (isMissing(error)) return bothMissing();
        }
    }
    return importPictureFile(run, platform, memory, fileName, decoders);
}

}  // namespace pixmar
