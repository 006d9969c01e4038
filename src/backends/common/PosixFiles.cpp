#include "backends/common/PosixFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pixmar::platform {

namespace {

constexpr std::size_t OutputBufferBytes = 16384;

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

// The one entry of directory `dir` whose name equals `name` without regard to
// case; empty when there is none or more than one.
std::string uniqueCaseMatch(const std::string& dir, std::string_view name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return {};
    std::string found;
    int matches = 0;
    while (dirent* e = ::readdir(d)) {
        std::string_view entry = e->d_name;
        if (sameIgnoringAsciiCase(entry, name)) {
            found = entry;
            ++matches;
        }
    }
    ::closedir(d);
    return matches == 1 ? found : std::string{};
}

FileError fromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return FileError::NotFound;
        case EACCES:
        case EPERM:
        case EROFS: return FileError::AccessDenied;
        case EISDIR: return FileError::NotAFile;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return FileError::NoSpace;
        default: return FileError::Other;
    }
}

}  // namespace

std::string resolveDosPath(std::string_view path, bool lookUpLast) {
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
        if (!special && (lookUpLast || !last)) {
            std::string candidate = dir;
            candidate += chosen;
            if (!exists(candidate)) {
                std::string match = uniqueCaseMatch(dir, component);
                if (!match.empty()) chosen = match;
            }
        }
        result += chosen;
        if (last) break;
        result += '/';
        start = slash + 1;
    }
    return result;
}

PosixFiles::~PosixFiles() { closeFile(); }

void PosixFiles::releasePicture() {
    if (mapping_ != nullptr) ::munmap(mapping_, length_);
    mapping_ = nullptr;
    copy_.clear();
    copy_.shrink_to_fit();
    bytes_ = nullptr;
    length_ = 0;
    position_ = 0;
}

FileError PosixFiles::openExisting(std::string_view name) {
    closeFile();
    std::string path = resolveDosPath(name, true);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fromErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return FileError::NotAFile;
    }
    if (S_ISREG(st.st_mode)) {
        length_ = static_cast<std::uint64_t>(st.st_size);
        if (length_ > 0) {
            void* m = ::mmap(nullptr, length_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (m != MAP_FAILED) {
                mapping_ = m;
                bytes_ = static_cast<const std::uint8_t*>(m);
            }
        }
    }
    if (bytes_ == nullptr) {
        // Not mappable (a pipe, an empty file, a file system without mmap): read it once.
        length_ = 0;
        std::uint8_t chunk[65536];
        for (;;) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            copy_.insert(copy_.end(), chunk, chunk + n);
        }
        bytes_ = copy_.data();
        length_ = copy_.size();
    }
    ::close(fd);
    position_ = 0;
    return FileError::None;
}

FileError PosixFiles::createFile(std::string_view name) {
    closeFile();
    std::string path = resolveDosPath(name, false);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fromErrno(errno);
    outputFd_ = fd;
    writeError_ = FileError::None;
    buffer_.clear();
    buffer_.reserve(OutputBufferBytes);
    return FileError::None;
}

void PosixFiles::flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = ::write(outputFd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (writeError_ == FileError::None)
                writeError_ = n < 0 ? fromErrno(errno) : FileError::NoSpace;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

FileError PosixFiles::writeBytes(std::span<const std::uint8_t> bytes) {
    if (outputFd_ < 0) return FileError::Other;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    if (buffer_.size() >= OutputBufferBytes) flush();
    return writeError_;
}

FileError PosixFiles::closeFile() {
    releasePicture();
    if (outputFd_ < 0) return FileError::None;
    flush();
    if (::close(outputFd_) != 0 && writeError_ == FileError::None) writeError_ = fromErrno(errno);
    outputFd_ = -1;
    return writeError_;
}

bool PosixFiles::sameFile(std::string_view pictureName, std::string_view outputName) const {
    struct stat a {};
    struct stat b {};
    if (::stat(resolveDosPath(pictureName, true).c_str(), &a) != 0) return false;
    if (::stat(resolveDosPath(outputName, false).c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace pixmar::platform
