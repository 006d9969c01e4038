#include "backends/common/PosixFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace pixmar::platform {

namespace {

constexpr std::size_t OutputBufferBytes = 16384;
// Links followed from the output's name before giving up, as the kernel does.
constexpr int MaxLinks = 40;
// A picture that cannot be mapped is read into memory only up to this size;
// the reader refuses anything larger all the same.
constexpr std::uint64_t MaxCopiedBytes = 0xFFFFFFFFu;

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entries of directory `dir` whose names equal `name` without regard to case.
std::vector<std::string> caseMatches(const std::string& dir, std::string_view name) {
    std::vector<std::string> found;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return found;
    while (dirent* e = ::readdir(d)) {
        std::string_view entry = e->d_name;
        if (sameIgnoringAsciiCase(entry, name)) found.emplace_back(entry);
    }
    ::closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

// The path with DOS-like lookup; `ambiguous`, when given, receives the
// candidates of the first component that several entries matched.
std::string lookUpPath(std::string_view path, bool lookUpLast,
                       std::vector<std::string>* ambiguous) {
    std::string result;
    std::size_t start = 0;
    if (!path.empty() && path.front() == '/') {
        result.push_back('/');
        start = 1;
    }
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        bool last = slash == std::string_view::npos;
        std::string_view component =
            path.substr(start, last ? std::string_view::npos : slash - start);
        std::string dir = result;
        std::string chosen(component);
        bool special = component.empty() || component == "." || component == "..";
        if (!special && (lookUpLast || !last) && !exists(dir + chosen)) {
            std::vector<std::string> matches = caseMatches(dir, component);
            if (matches.size() == 1) chosen = matches.front();
            if (matches.size() > 1 && ambiguous != nullptr && ambiguous->empty())
                for (const std::string& m : matches) ambiguous->push_back(dir + m);
        }
        result += chosen;
        if (last) break;
        result += '/';
        start = slash + 1;
    }
    return result;
}

// The kind of a file that is not regular; None for a regular file.
FileError kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileError::None;
    if (S_ISDIR(mode)) return FileError::IsDirectory;
    if (S_ISFIFO(mode)) return FileError::IsFifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileError::IsDevice;
    return FileError::NotAFile;
}

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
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

FileError findOutputPlace(std::string_view name, OutputPlace& place) {
    place.path = resolveDosPath(name, false);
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
        ssize_t n = ::readlink(place.path.c_str(), target.data(), target.size());
        if (n < 0) return fileErrorFromErrno(errno);
        std::string link(target.data(), static_cast<std::size_t>(n));
        place.path = link.starts_with('/') ? link : directoryOf(place.path) + "/" + link;
    }
    place.directory = directoryOf(place.path);
    // A file found in it: the directory exists, and its path leads to it.
    if (place.exists) return FileError::None;
    struct stat dir {};
    if (::stat(place.directory.c_str(), &dir) != 0) {
        FileError error = fileErrorFromErrno(errno);
        if (error == FileError::NotFound && !ambiguousDosPaths(name, false).empty())
            return FileError::Ambiguous;
        return error;
    }
    if (!S_ISDIR(dir.st_mode)) return FileError::NotFound;
    return FileError::None;
}

bool writable(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The signals that end the process, in whose handlers the temporary output is
// removed before the signal goes on as it would have.
constexpr std::array<int, 11> EndingSignals = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU,
                                               SIGSEGV, SIGBUS,  SIGFPE, SIGILL,  SIGABRT};

// Temporary outputs that a signal removes: one per output open at once, which
// a run has only one of; an output beyond these is not removed by a signal.
constexpr std::size_t CleanupSlots = 4;

// What the handlers need. Only async-signal-safe calls touch it there; the
// rest changes it with the ending signals blocked.
struct TemporaryCleanup {
    std::array<std::array<char, PATH_MAX>, CleanupSlots> paths{};
    std::array<volatile sig_atomic_t, CleanupSlots> armed{};
    bool handlersSet = false;  // by the first output of the process, for good
    std::array<struct sigaction, EndingSignals.size()> previous{};
    std::array<volatile sig_atomic_t, EndingSignals.size()> installed{};
};
TemporaryCleanup cleanup;

void onEndingSignal(int signal) {
    int savedErrno = errno;
    for (std::size_t slot = 0; slot < CleanupSlots; ++slot) {
        if (cleanup.armed[slot]) {
            ::unlink(cleanup.paths[slot].data());
            cleanup.armed[slot] = 0;
        }
    }
    for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
        if (EndingSignals[i] == signal && cleanup.installed[i]) {
            ::sigaction(signal, &cleanup.previous[i], nullptr);
            cleanup.installed[i] = 0;
        }
    }
    // Held until this handler returns; then the previous action (a terminal
    // that gives itself back, or the default) takes it.
    ::raise(signal);
    errno = savedErrno;
}

sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : EndingSignals) sigaddset(&set, s);
    return set;
}

// Called with the ending signals blocked, once per process: the handlers stay
// in place, and with no output armed they only pass the signal on. One call
// per signal sets ours and reads the previous action; a signal that the
// process ignores does not end it, and gets its SIG_IGN back before the
// signals are unblocked (a pending one is then discarded, never handled).
void installHandlers() {
    struct sigaction ours {};
    ours.sa_handler = onEndingSignal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = 0;
    for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
        ::sigaction(EndingSignals[i], &ours, &cleanup.previous[i]);
        const struct sigaction& previous = cleanup.previous[i];
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) {
            ::sigaction(EndingSignals[i], &previous, nullptr);
            continue;
        }
        cleanup.installed[i] = 1;
    }
}

// Called with the ending signals blocked. The slot that holds the path, or -1
// where none is free (or the path does not fit).
int armCleanup(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (std::size_t slot = 0; slot < CleanupSlots; ++slot) {
        if (cleanup.armed[slot]) continue;
        std::memcpy(cleanup.paths[slot].data(), path.c_str(), path.size() + 1);
        // The handlers are installed once, by the first output, so that the
        // actions they give the signals back to are never their own.
        if (!cleanup.handlersSet) {
            installHandlers();
            cleanup.handlersSet = true;
        }
        cleanup.armed[slot] = 1;
        return static_cast<int>(slot);
    }
    return -1;
}

// A single store that a handler sees whole: no signal needs holding off.
void disarmCleanup(int slot) {
    if (slot >= 0) cleanup.armed[static_cast<std::size_t>(slot)] = 0;
}

mode_t newFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

FileError fileErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return FileError::NotFound;
        case EACCES:
        case EPERM:
        case EROFS: return FileError::AccessDenied;
        case EISDIR: return FileError::IsDirectory;
        case ELOOP: return FileError::LinkLoop;
        case ENAMETOOLONG: return FileError::NameTooLong;
        case ENOSPC:
        case EDQUOT: return FileError::NoSpace;
        case EFBIG: return FileError::FileTooLarge;
        default: return FileError::Other;
    }
}

std::string resolveDosPath(std::string_view path, bool lookUpLast) {
    return lookUpPath(path, lookUpLast, nullptr);
}

std::vector<std::string> ambiguousDosPaths(std::string_view path, bool lookUpLast) {
    std::vector<std::string> ambiguous;
    lookUpPath(path, lookUpLast, &ambiguous);
    return ambiguous;
}

namespace {

// The path that an existing file's name leads to, as resolveDosPath looks it
// up, and the file's status. A name that stat() finds as given is its own path
// (each of its components exists exactly): one call answers both.
std::string existingPath(std::string_view name, struct stat& st, bool& found) {
    std::string exact(name);
    found = ::stat(exact.c_str(), &st) == 0;
    if (found) return exact;
    return resolveDosPath(name, true);
}

FileError openRegularFile(const std::string& path, RegularFile& file, struct stat* known) {
    file = RegularFile{};
    // The kind first: opening a FIFO blocks until it has a writer, and opening a
    // device can have effects of its own.
    struct stat st {};
    if (known != nullptr) {
        st = *known;
    } else if (::stat(path.c_str(), &st) != 0) {
        FileError error = fileErrorFromErrno(errno);
        if (error == FileError::NotFound && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return FileError::DanglingLink;
        return error;
    }
    if (FileError kind = kindOf(st.st_mode); kind != FileError::None) return kind;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fileErrorFromErrno(errno);
    // The name may have been given to another file in between.
    if (::fstat(fd, &st) != 0 || kindOf(st.st_mode) != FileError::None) {
        FileError kind = kindOf(st.st_mode);
        ::close(fd);
        return kind == FileError::None ? FileError::Other : kind;
    }
    file.fd = fd;
    file.size = static_cast<std::uint64_t>(st.st_size);
    file.status = st;
    return FileError::None;
}

}  // namespace

FileError openRegularFile(const std::string& path, RegularFile& file) {
    return openRegularFile(path, file, nullptr);
}

void ignoreFileSizeSignal() {
    static bool done = false;
    if (done) return;
    done = true;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

PosixFiles::PosixFiles() { ignoreFileSizeSignal(); }

PosixFiles::~PosixFiles() {
    closeFile();
    dropKept();
}

void PosixFiles::releasePicture() {
    if (mapping_ != nullptr) {
        dropKept();
        keptMapping_ = mapping_;
        keptLength_ = length_;
        keptPath_ = std::move(picturePath_);
        keptStatus_ = pictureStatus_;
    }
    mapping_ = nullptr;
    picturePath_.clear();
    copy_.clear();
    copy_.shrink_to_fit();
    bytes_ = nullptr;
    length_ = 0;
    fileSize_ = 0;
    position_ = 0;
}

void PosixFiles::dropKept() {
    if (keptMapping_ != nullptr) ::munmap(keptMapping_, keptLength_);
    keptMapping_ = nullptr;
    keptLength_ = 0;
    keptPath_.clear();
}

bool PosixFiles::reopenKept(const std::string& path, const struct stat& st) {
    if (keptMapping_ == nullptr || path != keptPath_) return false;
    auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    const struct stat& kept = keptStatus_;
    if (!S_ISREG(st.st_mode) || st.st_dev != kept.st_dev || st.st_ino != kept.st_ino ||
        st.st_size != kept.st_size || !same(st.st_mtim, kept.st_mtim) ||
        !same(st.st_ctim, kept.st_ctim))
        return false;
    mapping_ = keptMapping_;
    bytes_ = static_cast<const std::uint8_t*>(mapping_);
    length_ = keptLength_;
    fileSize_ = keptLength_;
    picturePath_ = std::move(keptPath_);
    pictureStatus_ = kept;
    keptMapping_ = nullptr;
    keptLength_ = 0;
    keptPath_.clear();
    position_ = 0;
    return true;
}

FileError PosixFiles::openExisting(std::string_view name) {
    closeFile();
    struct stat st {};
    bool found = false;
    const std::string path = existingPath(name, st, found);
    if (found && reopenKept(path, st)) return FileError::None;
    dropKept();
    RegularFile file;
    if (FileError error = openRegularFile(path, file, found ? &st : nullptr);
        error != FileError::None) {
        if (error == FileError::NotFound && !namesMatching(name).empty())
            return FileError::Ambiguous;
        return error;
    }
    fileSize_ = file.size;
    if (file.size > 0) {
        void* m = ::mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, file.fd, 0);
        if (m != MAP_FAILED) {
            mapping_ = m;
            bytes_ = static_cast<const std::uint8_t*>(m);
            length_ = file.size;
            picturePath_ = path;
            pictureStatus_ = file.status;
        }
    }
    if (bytes_ == nullptr && file.size <= MaxCopiedBytes) {
        // Not mappable (a file system without mmap): read it once, no further
        // than the size it had when opened.
        copy_.resize(file.size);
        std::uint64_t done = 0;
        while (done < file.size) {
            ssize_t n = ::read(file.fd, copy_.data() + done, file.size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::uint64_t>(n);
        }
        copy_.resize(done);
        bytes_ = copy_.data();
        length_ = done;
    }
    ::close(file.fd);
    position_ = 0;
    return FileError::None;
}

namespace {

// An existing output that its owner made read-only is not replaced, though its
// directory would take a new file: a read-only file keeps what it holds.
FileError refusedReadOnlyOutput(const OutputPlace& place) {
    if (place.exists && !writable(place.path)) return fileErrorFromErrno(errno);
    return FileError::None;
}

}  // namespace

FileError PosixFiles::checkOutput(std::string_view name) const {
    OutputPlace place;
    if (FileError error = findOutputPlace(name, place); error != FileError::None) return error;
    if (FileError error = refusedReadOnlyOutput(place); error != FileError::None) return error;
    if (writable(place.directory)) return FileError::None;
    FileError directoryError = fileErrorFromErrno(errno);
    if (place.exists && writable(place.path)) return FileError::None;  // written in place
    return directoryError;
}

FileError PosixFiles::createFile(std::string_view name) {
    closeFile();
    dropKept();
    OutputPlace place;
    if (FileError error = findOutputPlace(name, place); error != FileError::None) return error;
    if (FileError error = refusedReadOnlyOutput(place); error != FileError::None) return error;

    std::string pattern = place.directory;
    if (!pattern.ends_with('/')) pattern += '/';
    pattern += ".pixmar-XXXXXX";
    // No signal between the creation of the temporary file and the handlers
    // that remove it.
    sigset_t set = endingSignalSet(), previous;
    ::sigprocmask(SIG_BLOCK, &set, &previous);
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    int createErrno = errno;
    if (fd >= 0) cleanupSlot_ = armCleanup(pattern);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);

    if (fd >= 0) {
        temporaryPath_ = pattern;
        if (place.exists) {
            // Best effort: only root may give the file to another owner. The
            // new file usually has the old one's owner already; changing it
            // all the same would cost an inode update.
            struct stat created {};
            if (::fstat(fd, &created) != 0 || created.st_uid != place.st.st_uid ||
                created.st_gid != place.st.st_gid)
                if (::fchown(fd, place.st.st_uid, place.st.st_gid) != 0) {}
            ::fchmod(fd, place.st.st_mode & 07777);
        } else {
            ::fchmod(fd, newFileMode());
        }
    } else {
        bool directoryRefuses =
            createErrno == EACCES || createErrno == EPERM || createErrno == EROFS;
        if (!(place.exists && directoryRefuses)) return fileErrorFromErrno(createErrno);
        // The directory takes no new file, but the output itself is writable.
        fd = ::open(place.path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return fileErrorFromErrno(errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || kindOf(st.st_mode) != FileError::None) {
            ::close(fd);
            return kindOf(st.st_mode) == FileError::None ? FileError::Other : kindOf(st.st_mode);
        }
        temporaryPath_.clear();
    }
    outputFd_ = fd;
    outputPath_ = place.path;
    inPlace_ = temporaryPath_.empty();
    writeError_ = FileError::None;
    buffer_.clear();
    buffer_.reserve(OutputBufferBytes);
    return FileError::None;
}

void PosixFiles::writeOut(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && writeError_ == FileError::None) {
        ssize_t n = ::write(outputFd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeError_ = n < 0 ? fileErrorFromErrno(errno) : FileError::NoSpace;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
}

void PosixFiles::flush() {
    writeOut(buffer_);
    buffer_.clear();
}

FileError PosixFiles::writeBytes(std::span<const std::uint8_t> bytes) {
    if (outputFd_ < 0) return FileError::Other;
    // What would fill the buffer on its own goes to the file without a copy.
    if (buffer_.empty() && bytes.size() >= OutputBufferBytes) {
        writeOut(bytes);
        return writeError_;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    if (buffer_.size() >= OutputBufferBytes) flush();
    return writeError_;
}

FileError PosixFiles::finishOutput() {
    flush();
    if (::close(outputFd_) != 0 && writeError_ == FileError::None)
        writeError_ = fileErrorFromErrno(errno);
    outputFd_ = -1;
    if (!temporaryPath_.empty()) {
        if (writeError_ == FileError::None &&
            ::rename(temporaryPath_.c_str(), outputPath_.c_str()) != 0)
            writeError_ = fileErrorFromErrno(errno);
        if (writeError_ != FileError::None) ::unlink(temporaryPath_.c_str());
        disarmCleanup(cleanupSlot_);
        cleanupSlot_ = -1;
        temporaryPath_.clear();
    }
    return writeError_;
}

FileError PosixFiles::closeFile() {
    releasePicture();
    if (outputFd_ < 0) return FileError::None;
    return finishOutput();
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
    if (::stat(resolveDosPath(outputName, false).c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const struct stat* PosixFiles::mappedStatus(std::string_view name) const {
    if (mapping_ != nullptr && picturePath_ == name) return &pictureStatus_;
    if (keptMapping_ != nullptr && keptPath_ == name) return &keptStatus_;
    return nullptr;
}

std::vector<std::string> PosixFiles::namesMatching(std::string_view name) const {
    return ambiguousDosPaths(name, true);
}

}  // namespace pixmar::platform
