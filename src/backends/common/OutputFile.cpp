#include "backends/common/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "backends/common/EndingSignals.h"
#include "backends/common/PictureMapping.h"

namespace pixmar::platform {

namespace {

constexpr std::size_t OutputBufferBytes = 16384;
// Links followed from the output's name before giving up, as the kernel does.
constexpr int MaxLinks = 40;

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Where an output goes: the file its name leads to through symbolic links,
// which exists (a regular file) or not, and that file's directory.
struct OutputPlace {
    std::string path;
    std::string directory;
    bool exists = false;
    struct stat st {};
};

FileError findOutputPlace(std::string_view name, const NameLookup& names, OutputPlace& place) {
    place.path = names.onDisk(name, false);
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(place.path.c_str(), &st) != 0) {
            if (errno != ENOENT) return fileErrorFromErrno(errno);
            break;  // a new file, perhaps in a directory that is missing (told below)
        }
        if (!S_ISLNK(st.st_mode)) {
            if (FileError kind = kindOf(st.st_mode); kind != FileError::None) return kind;
            place.exists = true;
            place.st = st;
            break;
        }
        if (links == MaxLinks) return FileError::LinkLoop;
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) +
                                 1);
        const ssize_t n = ::readlink(place.path.c_str(), target.data(), target.size());
        if (n < 0) return fileErrorFromErrno(errno);
        const std::string link(target.data(), static_cast<std::size_t>(n));
        place.path = link.starts_with('/') ? link : directoryOf(place.path) + "/" + link;
    }
    place.directory = directoryOf(place.path);
    // A file found in it: the directory exists, and its path leads to it.
    if (place.exists) return FileError::None;
    struct stat dir {};
    if (::stat(place.directory.c_str(), &dir) != 0) {
        const FileError error = fileErrorFromErrno(errno);
        if (error == FileError::NotFound && !names.ambiguous(name, false).empty())
            return FileError::Ambiguous;
        return error;
    }
    if (!S_ISDIR(dir.st_mode)) return FileError::NotFound;
    return FileError::None;
}

bool writable(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// An existing output that its owner made read-only is not replaced, though its
// directory would take a new file: a read-only file keeps what it holds. Root,
// whom access() lets write any file, is held to the mode bits: a file that no
// one may write is read-only for root too.
FileError refusedReadOnlyOutput(const OutputPlace& place) {
    if (!place.exists) return FileError::None;
    if (::geteuid() == 0)
        return (place.st.st_mode & 0222) != 0 ? FileError::None : FileError::AccessDenied;
    if (!writable(place.path)) return fileErrorFromErrno(errno);
    return FileError::None;
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

int TemporaryOutput::create(const std::string& directory, FileDescriptor& fd) {
    discard();
    std::string pattern = directory;
    if (!pattern.ends_with('/')) pattern += '/';
    pattern += ".pixmar-XXXXXX";
    // No signal between the creation of the file and its removal being armed.
    EndingSignalsHeld held;
    fd.reset(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) return errno;
    path_ = std::move(pattern);
    slot_ = armTemporaryRemoval(path_.c_str(), path_.size());
    return 0;
}

int TemporaryOutput::renameTo(const std::string& finalPath) {
    if (::rename(path_.c_str(), finalPath.c_str()) != 0) {
        const int error = errno;
        discard();
        return error;
    }
    disarmTemporaryRemoval(slot_);
    slot_ = -1;
    path_.clear();
    return 0;
}

void TemporaryOutput::discard() {
    if (path_.empty()) return;
    ::unlink(path_.c_str());
    disarmTemporaryRemoval(slot_);
    slot_ = -1;
    path_.clear();
}

FileError OutputFile::check(std::string_view name, const NameLookup& names) const {
    OutputPlace place;
    if (FileError error = findOutputPlace(name, names, place); error != FileError::None)
        return error;
    if (FileError error = refusedReadOnlyOutput(place); error != FileError::None) return error;
    if (writable(place.directory)) return FileError::None;
    const FileError directoryError = fileErrorFromErrno(errno);
    if (place.exists && writable(place.path)) return FileError::None;  // written in place
    return directoryError;
}

FileError OutputFile::create(std::string_view name, const NameLookup& names) {
    close();
    OutputPlace place;
    if (FileError error = findOutputPlace(name, names, place); error != FileError::None)
        return error;
    if (FileError error = refusedReadOnlyOutput(place); error != FileError::None) return error;

    FileDescriptor fd;
    if (const int createErrno = temporary_.create(place.directory, fd); createErrno == 0) {
        if (place.exists) {
            // Best effort: only root may give the file to another owner. The
            // new file usually has the old one's owner already; changing it
            // all the same would cost an inode update.
            struct stat created {};
            if (::fstat(fd.get(), &created) != 0 || created.st_uid != place.st.st_uid ||
                created.st_gid != place.st.st_gid)
                if (::fchown(fd.get(), place.st.st_uid, place.st.st_gid) != 0) {}
            ::fchmod(fd.get(), place.st.st_mode & 07777);
        } else {
            ::fchmod(fd.get(), newFileMode());
        }
    } else {
        const bool directoryRefuses =
            createErrno == EACCES || createErrno == EPERM || createErrno == EROFS;
        if (!(place.exists && directoryRefuses)) return fileErrorFromErrno(createErrno);
        // The directory takes no new file, but the output itself is writable.
        fd.reset(
            ::open(place.path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd) return fileErrorFromErrno(errno);
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return FileError::Other;
        if (FileError kind = kindOf(st.st_mode); kind != FileError::None) return kind;
    }
    fd_ = std::move(fd);
    path_ = place.path;
    inPlace_ = !temporary_.exists();
    error_ = FileError::None;
    buffer_.clear();
    buffer_.reserve(OutputBufferBytes);
    return FileError::None;
}

void OutputFile::writeOut(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && error_ == FileError::None) {
        const ssize_t n = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? fileErrorFromErrno(errno) : FileError::NoSpace;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
}

void OutputFile::flush() {
    writeOut(buffer_);
    buffer_.clear();
}

FileError OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (!fd_) return FileError::Other;
    // What would fill the buffer on its own goes to the file without a copy.
    if (buffer_.empty() && bytes.size() >= OutputBufferBytes) {
        writeOut(bytes);
        return error_;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    if (buffer_.size() >= OutputBufferBytes) flush();
    return error_;
}

FileError OutputFile::close() {
    if (!fd_) return FileError::None;
    flush();
    if (!fd_.close() && error_ == FileError::None) error_ = fileErrorFromErrno(errno);
    if (temporary_.exists()) {
        if (error_ == FileError::None) {
            if (const int renameErrno = temporary_.renameTo(path_); renameErrno != 0)
                error_ = fileErrorFromErrno(renameErrno);
        }
        temporary_.discard();
    }
    return error_;
}

}  // namespace pixmar::platform
