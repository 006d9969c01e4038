/*
 * Joins name lookup, the mapped picture and the output file into one service, in which opening or
 * creating a file first closes what was open. A closed picture moves from picture_ to kept_ if it
 * is mapped, and openExisting moves it back when its path and status still match. bytes_ and
 * position_ serve the reads and follow picture_. A picture that is opened is also reported to
 * output_ as protected, so that no output replaces it.
 */
#include "backends/common/PosixFiles.h"

#include <sys/stat.h>

#include <cerrno>

#include <utility>

#include "backends/common/EndingSignals.h"

namespace pixmar::platform {

PosixFiles::PosixFiles() { ignoreFileSizeSignal(); }

PosixFiles::~PosixFiles() { closeFile(); }

// A name that stat() finds as given is its own path (each of its components
// exists exactly): one call answers both.
std::string PosixFiles::existingPath(std::string_view name, struct stat& st, bool& found) const {
    std::string exact(name);
    found = ::stat(exact.c_str(), &st) == 0;
    if (found) return exact;
    // `st` describes the returned path only when `found` is set; otherwise a caller that needs the
    // status has to take it itself.
    return names_.onDisk(name, true);
}

void PosixFiles::releasePicture() {
    // With nothing mapped, kept_ stays as it was, so closing twice does not lose it. A copy is
    // dropped, since stillShows would refuse it.
    if (picture_.mapped()) kept_ = std::move(picture_);
    picture_ = PictureMapping{};
    bytes_ = {};
    position_ = 0;
}

FileError PosixFiles::openExisting(std::string_view name) {
    // Comes before the comparison below: closing is what puts the picture read last into kept_.
    closeFile();
    struct stat st {};
    bool found = false;
    const std::string path = existingPath(name, st, found);
    position_ = 0;
    if (found && kept_.path() == path && kept_.stillShows(st)) {
        picture_ = std::move(kept_);
        kept_ = PictureMapping{};
        bytes_ = picture_.bytes();
        output_.protect(picture_.status());
        return FileError::None;
    }
    kept_ = PictureMapping{};
    RegularFile file;
    if (FileError error = openRegularFile(path, file, found ? &st : nullptr);
        error != FileError::None) {
        // A name that matches entries in another case without leading to one of them is reported
        // as ambiguous instead of missing.
        if (error == FileError::NotFound && !namesMatching(name).empty())
            return FileError::Ambiguous;
        return error;
    }
    picture_ = PictureMapping::of(path, file);
    bytes_ = picture_.bytes();
    output_.protect(file.status);
    return FileError::None;
}

FileError PosixFiles::checkOutput(std::string_view name) const {
    return output_.check(name, names_);
}

FileError PosixFiles::createFile(std::string_view name) {
    closeFile();
    kept_ = PictureMapping{};
    return output_.create(name, names_);
}

FileError PosixFiles::writeBytes(std::span<const std::uint8_t> bytes) {
    return output_.write(bytes);
}

FileError PosixFiles::closeFile() {
    releasePicture();
    return output_.close();
}

bool PosixFiles::sameFile(std::string_view pictureName, std::string_view outputName) const {
    struct stat a {};
    struct stat b {};
    if (const struct stat* mapped = mappedStatus(pictureName)) {
        a = *mapped;
    } else {
        bool found = false;
        const std::string picture = existingPath(pictureName, a, found);
        if (!found && ::stat(picture.c_str(), &a) != 0) return false;
    }
    if (::stat(names_.onDisk(outputName, false).c_str(), &b) != 0) return false;
    // Device and inode identify a file, so two hard links, or a link and its target, compare
    // equal.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const struct stat* PosixFiles::mappedStatus(std::string_view name) const {
    if (picture_.mapped() && picture_.path() == name) return &picture_.status();
    if (kept_.mapped() && kept_.path() == name) return &kept_.status();
    return nullptr;
}

std::string PosixFiles::nameOnDisk(std::string_view name) const {
    struct stat st {};
    bool found = false;
    return existingPath(name, st, found);
}

FileError PosixFiles::exactEntry(std::string_view name) const {
    const std::string path(name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fileErrorFromErrno(errno);
    // A link is judged by what it leads to. The link itself was just found, so ENOENT here means
    // that its target is missing.
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? FileError::DanglingLink : fileErrorFromErrno(errno);
    return kindOf(st.st_mode);
}

std::vector<std::string> PosixFiles::namesMatching(std::string_view name) const {
    return names_.ambiguous(name, true);
}

}  // namespace pixmar::platform
