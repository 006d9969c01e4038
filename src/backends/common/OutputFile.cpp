#include "backends/common/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "backends/common/EndingSignals.h"
#include "backends/common/PictureMapping.h"

namespace pixmar::platform {

namespace {

constexpr std::size_t OutputBufferBytes = 16384;
// Links followed from the output's name before giving up, as the kernel does.
constexpr int MaxLinks = 40;
constexpr std::string_view TemporaryPrefix = ".pixmar-unfinished-";
constexpr std::size_t MaxEntryBytes = NAME_MAX;

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string entryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A directory that everyone may write but where only owners may remove or
// rename their entries (/tmp).
bool isShared(const struct stat& dir) {
    return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
}

// The kernel's own rule for links in such a directory (fs.protected_symlinks):
// followed only when the one who follows it or the directory's owner owns it.
FileError linkRefused(const std::string& linkPath, const struct stat& link) {
    struct stat dir {};
    if (::stat(directoryOf(linkPath).c_str(), &dir) != 0) return FileError::None;
    if (isShared(dir) && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid)
        return FileError::UntrustedLink;
    return FileError::None;
}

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
        if (FileError refused = linkRefused(place.path, st); refused != FileError::None)
            return refused;
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) +
                                 1);
        const ssize_t n = ::readlink(place.path.c_str(), target.data(), target.size());
        if (n < 0) return fileErrorFromErrno(errno);
        const std::string link(target.data(), static_cast<std::size_t>(n));
        place.path = link.starts_with('/') ? link : directoryOf(place.path) + "/" + link;
    }
    place.directory = directoryOf(place.path);
    place.entry = entryOf(place.path);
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

// An existing output that may not be replaced. One that its owner made
// read-only keeps what it holds, though its directory would take a new file;
// root, whom access() lets write any file, is held to the mode bits: a file
// that no one may write is read-only for root too. In a shared directory,
// another user's file can be replaced only by its owner or the directory's.
FileError refusedExistingOutput(const OutputPlace& place) {
    if (!place.exists) return FileError::None;
    const uid_t user = ::geteuid();
    if (user == 0) {
        if ((place.st.st_mode & 0222) == 0) return FileError::AccessDenied;
    } else if (!writable(place.path)) {
        return fileErrorFromErrno(errno);
    }
    struct stat dir {};
    if (user != 0 && place.st.st_uid != user && ::stat(place.directory.c_str(), &dir) == 0 &&
        (dir.st_mode & S_ISVTX) != 0 && dir.st_uid != user)
        return FileError::OthersFileInStickyDirectory;
    return FileError::None;
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Six characters of a name no other file has, from the clock and the process.
std::string uniqueSuffix(unsigned attempt) {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t v =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
            6364136223846793005u +
        static_cast<std::uint64_t>(::getpid()) * 1442695040888963407u + attempt;
    std::string s;
    for (int i = 0; i < 6; ++i) {
        s += Letters[v % 62];
        v /= 62;
        v ^= v << 13;
    }
    return s;
}

bool sameDirectory(int fd, const std::string& path) {
    struct stat held {};
    struct stat now {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 &&
           held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

}  // namespace

// The same place: the name leads to the same path through the same links.
// The file there may have been replaced whole in between (another run's
// output taking the name), which harms nothing; what it may not be is a
// protected file (OutputFile::isProtected).
bool OutputPlace::sameAs(const OutputPlace& other) const { return path == other.path; }

int TemporaryOutput::create(int directoryFd, const std::string& directory,
                            std::string_view outputEntry, FileDescriptor& fd) {
    discard();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string entry = std::string(TemporaryPrefix) + uniqueSuffix(attempt) + "-";
        entry += outputEntry.substr(0, MaxEntryBytes - std::min(MaxEntryBytes, entry.size()));
        const std::string path = (directory.ends_with('/') ? directory : directory + "/") + entry;
        // No signal between the creation of the file and its removal being armed.
        EndingSignalsHeld held;
        fd.reset(::openat(directoryFd, entry.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST) continue;
            return errno;
        }
        directoryFd_ = directoryFd;
        entry_ = std::move(entry);
        slot_ = armTemporaryRemoval(path.c_str(), path.size());
        return 0;
    }
    return EEXIST;
}

int TemporaryOutput::renameTo(const std::string& entry) {
    if (::renameat(directoryFd_, entry_.c_str(), directoryFd_, entry.c_str()) != 0) {
        const int error = errno;
        discard();
        return error;
    }
    disarmTemporaryRemoval(slot_);
    slot_ = -1;
    entry_.clear();
    return 0;
}

void TemporaryOutput::discard() {
    if (entry_.empty()) return;
    ::unlinkat(directoryFd_, entry_.c_str(), 0);
    disarmTemporaryRemoval(slot_);
    slot_ = -1;
    entry_.clear();
}

void OutputFile::protect(const struct stat& st) { protected_.emplace_back(st.st_dev, st.st_ino); }

bool OutputFile::isProtected(const OutputPlace& place) const {
    if (!place.exists) return false;
    const std::pair<dev_t, ino_t> id{place.st.st_dev, place.st.st_ino};
    return std::find(protected_.begin(), protected_.end(), id) != protected_.end();
}

FileError OutputFile::check(std::string_view name, const NameLookup& names) const {
    OutputPlace place;
    if (FileError error = findOutputPlace(name, names, place); error != FileError::None)
        return error;
    checked_[std::string(name)] = place;
    if (FileError error = refusedExistingOutput(place); error != FileError::None) return error;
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
    if (auto checked = checked_.find(name); checked != checked_.end()) {
        if (!place.sameAs(checked->second)) return FileError::Changed;
    }
    if (isProtected(place)) return FileError::Changed;
    if (FileError error = refusedExistingOutput(place); error != FileError::None) return error;
    FileDescriptor directory(
        ::open(place.directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC));
    if (!directory) return fileErrorFromErrno(errno);

    FileDescriptor fd;
    if (const int createErrno =
            temporary_.create(directory.get(), place.directory, place.entry, fd);
        createErrno == 0) {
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
        // The directory takes no new file, but the output itself is writable:
        // the file checked is the file emptied, never one a link leads to now.
        fd.reset(::openat(directory.get(), place.entry.c_str(),
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd) return errno == ELOOP ? FileError::Changed : fileErrorFromErrno(errno);
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return FileError::Other;
        if (FileError kind = kindOf(st.st_mode); kind != FileError::None) return kind;
        if (st.st_dev != place.st.st_dev || st.st_ino != place.st.st_ino) return FileError::Changed;
        if (::ftruncate(fd.get(), 0) != 0) return fileErrorFromErrno(errno);
    }
    fd_ = std::move(fd);
    directory_ = std::move(directory);
    name_ = name;
    names_ = &names;
    place_ = place;
    inPlace_ = !temporary_.exists();
    error_ = FileError::None;
    buffer_.clear();
    buffer_.reserve(OutputBufferBytes);
    return FileError::None;
}

FileError OutputFile::stillLeadsThere() const {
    OutputPlace now;
    if (FileError error = findOutputPlace(name_, *names_, now); error != FileError::None)
        return error == FileError::UntrustedLink ? error : FileError::Changed;
    if (!now.sameAs(place_) || isProtected(now) || !sameDirectory(directory_.get(), now.directory))
        return FileError::Changed;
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
    struct stat written {};
    const bool known = ::fstat(fd_.get(), &written) == 0;
    if (!fd_.close() && error_ == FileError::None) error_ = fileErrorFromErrno(errno);
    if (temporary_.exists()) {
        if (error_ == FileError::None) error_ = stillLeadsThere();
        if (error_ == FileError::None) {
            if (const int renameErrno = temporary_.renameTo(place_.entry); renameErrno != 0)
                error_ = fileErrorFromErrno(renameErrno);
        }
        temporary_.discard();
    }
    if (known && error_ == FileError::None) protect(written);
    directory_.reset();
    return error_;
}

}  // namespace pixmar::platform
