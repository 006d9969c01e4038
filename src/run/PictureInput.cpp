#include "run/PictureInput.h"

#include <algorithm>
#include <utility>

#include "base/TextFormat.h"
#include "base/Texts.h"
#include "bmp/BmpReader.h"
#include "import/ImportPicture.h"
#include "run/Options.h"
#include "run/PictureProblems.h"

namespace pixmar {

namespace {

using platform::FileError;

bool endsWithBmp(const std::string& name) {
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".bmp") == 0;
}

std::optional<std::string> importPictureFile(RunContext& run, platform::Platform& platform,
                                             MemoryPicture& memory, const std::string& fileName,
                                             imports::LibraryDecoders* decoders) {
    platform::Files& files = platform.files;
    if (FileError error = files.openExisting(fileName); error != FileError::None)
        return openRefusal(files, fileName, error);
    const std::uint64_t fileSize = files.size();
    // The file's pages are given back as the decoder reads it: a large
    // picture's are not all held beside the decoded picture.
    struct ReadProgress final : imports::FileReadProgress {
        platform::Files& files;
        explicit ReadProgress(platform::Files& f) : files(f) {}
        void readUpTo(std::uint64_t offset) override { files.pictureReadUpTo(offset); }
    } progress(files);
    imports::ImportedPicture imported;
    {
        const imports::DecodedImport decoded = imports::decodeImport(
            files.contents(), run.options.sizeScheme, decoders, run.options.inverse, &progress);
        files.closeFile();
        imported = imports::fitImport(decoded, run.options.sizeScheme, run.options.inverse);
    }
    if (!imported.ok()) return importRefusal(fileName, imported);
    // The fitted greys are inverted already: the scan reads them as they are.
    run.options.inverse = false;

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
    // A dot before the last component, or at its very start, begins no extension: in "a.b/c" the
    // dot is at 1 and start is 4, so the name stays whole.
    if (dot == std::string::npos || dot <= start) return name;
    return name.substr(0, dot);
}

namespace {

// A first argument that is an option word names no picture: the options were
// typed before the name.
bool isOptionWord(const std::string& name) {
    const std::string lower = asciiLower(name);
    return std::find(OptionTexts.begin(), OptionTexts.end(), lower) != OptionTexts.end();
}

// Neither the name with ".bmp" nor the name as given is a picture: told by the
// name as typed, then the one tried with it. The classic form ("photo", no
// extension) is told by its ".bmp" name alone, unless it is a directory.
std::string neitherName(platform::Files& files, const std::string& typed,
                        const std::string& typedBmp, FileError typedError) {
    const bool named = endsWithBmp(asciiLower(typed)) || withoutExtension(typed) != typed;
    if (isOptionWord(typed) && typedError == FileError::NotFound)
        return openRefusal(files, typed, FileError::NotFound) + std::string(texts::NameComesFirst);
    if (!named && typedError == FileError::NotFound)
        return openRefusal(files, typedBmp, FileError::NotFound);
    return openRefusal(files, typed, typedError) + texts::otherNameMissing(typedBmp);
}

// What the output is named from: the directories as typed, which the lookup
// followed, and the picture's own name in lower case.
std::string outputStemOf(const std::string& typed) {
    const std::size_t slash = typed.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return typed.substr(0, start) + asciiLower(std::string_view(typed).substr(start));
}

// A candidate that cannot be named on this system (longer than a name may be)
// does not exist: only the name as given, if it is too long itself, is told so.
FileError probeError(FileError error) {
    return error == FileError::NameTooLong ? FileError::NotFound : error;
}

// A name typed with an extension ("x.jpg": its last component holds a dot,
// which no name of the classic form does) that is a file exactly as typed is
// the picture, once its ".bmp" name is not there exactly: no directory is read
// for a ".bmp" name that differs from it only by case.
bool typedNameDecides(const platform::Files& files, const std::string& typed,
                      const std::string& typedBmp) {
    const std::size_t slash = typed.rfind('/');
    if (typed.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        return false;
    return probeError(files.exactEntry(typedBmp)) == FileError::NotFound &&
           files.exactEntry(typed) == FileError::None;
}

}  // namespace

std::optional<std::string> readPictureInput(RunContext& run, platform::Platform& platform,
                                            MemoryPicture& memory,
                                            imports::LibraryDecoders* decoders) {
    platform::Files& files = platform.files;
    // The names as typed are looked up (exactly first, then without regard to
    // case); the output is named from the name in lower case, in the
    // directory the picture was found in.
    const std::string& typed =
        run.typedPictureName.empty() ? run.pictureName : run.typedPictureName;
    const std::string typedBmp = makePictureFileName(typed);
    const std::string stem = outputStemOf(typed);
    run.outputStem = stem;

    // The name with ".bmp": the classic form, which the scan reads when it can.
    const bool typedDecides = typedNameDecides(files, typed, typedBmp);
    std::string fileName = typedDecides ? typed : files.nameOnDisk(typedBmp);
    FileError bmpError = FileError::None;
    if (typedDecides) {
        bmpError = FileError::NotFound;
    } else if (!run.options.fit) {
        PictureOpening opening = openScanPicture(run, platform, fileName);
        if (opening.outcome == PictureOpening::Ready) return std::nullopt;
        if (opening.outcome == PictureOpening::OpenFailed) {
            if (probeError(opening.openError) != FileError::NotFound)
                return scanRefusal(files, fileName, run.picture, opening);
            bmpError = FileError::NotFound;
        } else if (opening.outcome != PictureOpening::OtherLayout) {
            return scanRefusal(files, fileName, run.picture, opening);
        }
    } else {
        bmpError = probeError(files.openExisting(fileName));
        files.closeFile();
        if (bmpError != FileError::None && bmpError != FileError::NotFound)
            return openRefusal(files, fileName, bmpError);
    }

    // No such file: the name as given. A directory of that name is told as one.
    auto isMissing = [](FileError e) {
        return e == FileError::NotFound || e == FileError::IsDirectory;
    };
    if (bmpError == FileError::NotFound) {
        fileName = files.nameOnDisk(typed);
        run.outputStem = withoutExtension(stem);
        if (!run.options.fit) {
            PictureOpening opening = openScanPicture(run, platform, fileName);
            if (opening.outcome == PictureOpening::Ready) return std::nullopt;
            if (opening.outcome == PictureOpening::OpenFailed && isMissing(opening.openError))
                return neitherName(files, typed, typedBmp, opening.openError);
            if (opening.outcome != PictureOpening::OtherLayout)
                return scanRefusal(files, fileName, run.picture, opening);
        } else {
            const FileError error = files.openExisting(fileName);
            files.closeFile();
            if (isMissing(error)) return neitherName(files, typed, typedBmp, error);
        }
    }
    return importPictureFile(run, platform, memory, fileName, decoders);
}

}  // namespace pixmar
