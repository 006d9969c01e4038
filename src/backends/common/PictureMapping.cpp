/*
 * Opens a regular file for reading and holds its bytes in memory. openRegularFile checks the kind
 * before and after the open and fills a RegularFile, which PictureMapping::of then maps or,
 * failing that, reads into a vector; bytes_ points at whichever of the two holds the data. The
 * status taken from the open descriptor stays with the bytes, so that stillShows can later compare
 * it with a new stat().
 */
#include "backends/common/PictureMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace pixmar::platform {

namespace {

constexpr std::uint64_t MaxCopiedBytes = 0xFFFFFFFFu;

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

FileError fileErrorFromErrno(int error) {
    switch (error) {
        // ENOTDIR counts as not found: in a name such as a.txt/b, where a.txt is a file, nothing
        // can exist.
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

FileError kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileError::None;
    if (S_ISDIR(mode)) return FileError::IsDirectory;
    if (S_ISFIFO(mode)) return FileError::IsFifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileError::IsDevice;
    return FileError::NotAFile;
}

FileError openRegularFile(const std::string& path, RegularFile& file, const struct stat* known) {
    // Cleared first, so that after a failure no descriptor of an earlier opening is left in it.
    file = RegularFile{};
    // The kind first: opening a FIFO blocks until it has a writer, and opening a
    // device can have effects of its own.
    struct stat st {};
    if (known != nullptr) {
        st = *known;
    } else if (::stat(path.c_str(), &st) != 0) {
        FileError error = fileErrorFromErrno(errno);
        // stat() follows links and fails alike for a missing name and for a link whose target is
        // missing; lstat() looks at the link itself and tells them apart.
        if (error == FileError::NotFound && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return FileError::DanglingLink;
        return error;
    }
    if (FileError kind = kindOf(st.st_mode); kind != FileError::None) return kind;
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return fileErrorFromErrno(errno);
    // The name may have been given to another file in between.
    if (::fstat(fd.get(), &st) != 0) return FileError::Other;
    if (FileError kind = kindOf(st.st_mode); kind != FileError::None) return kind;
    file.fd = std::move(fd);
    file.size = static_cast<std::uint64_t>(st.st_size);
    file.status = st;
    return FileError::None;
}

PictureMapping::PictureMapping(PictureMapping&& other) noexcept { *this = std::move(other); }

PictureMapping& PictureMapping::operator=(PictureMapping&& other) noexcept {
    if (this == &other) return *this;
    release();
    mapping_ = std::exchange(other.mapping_, nullptr);
    // Moving a vector hands over its buffer, so bytes_, which may point into the copy, stays
    // valid.
    copy_ = std::move(other.copy_);
    other.copy_.clear();
    bytes_ = std::exchange(other.bytes_, nullptr);
    length_ = std::exchange(other.length_, 0);
    fileSize_ = std::exchange(other.fileSize_, 0);
    path_ = std::move(other.path_);
    other.path_.clear();
    status_ = other.status_;
    return *this;
}

PictureMapping::~PictureMapping() { release(); }

void PictureMapping::release() {
    // munmap needs the length of the mapping, so this comes before length_ is reset.
    if (mapping_ != nullptr) ::munmap(mapping_, length_);
    mapping_ = nullptr;
    copy_.clear();
    copy_.shrink_to_fit();
    bytes_ = nullptr;
    length_ = 0;
    fileSize_ = 0;
    path_.clear();
}

void PictureMapping::giveBackBefore(std::uint64_t offset) {
    if (mapping_ == nullptr) return;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    const std::uint64_t end = std::min<std::uint64_t>(offset, length_);
    // Rounded down to a page boundary, since the page that holds `offset` may still be needed:
    // with pages of 4096 bytes, offset 10000 gives back 8192.
    const std::size_t whole =
        static_cast<std::size_t>(end - end % static_cast<std::uint64_t>(page));
    if (whole > 0) ::madvise(mapping_, whole, MADV_DONTNEED);
}

PictureMapping PictureMapping::of(const std::string& path, const RegularFile& file) {
    PictureMapping m;
    m.fileSize_ = file.size;
    m.path_ = path;
    m.status_ = file.status;
    // mmap refuses a length of zero, so an empty file goes on to the copy, which is then empty
    // too.
    if (file.size > 0 && file.size <= SIZE_MAX) {
        void* p = ::mmap(nullptr, static_cast<std::size_t>(file.size), PROT_READ, MAP_PRIVATE,
                         file.fd.get(), 0);
        if (p != MAP_FAILED) {
            // The mapping outlives the descriptor, which the caller may close.
            m.mapping_ = p;
            m.bytes_ = static_cast<const std::uint8_t*>(p);
            m.length_ = static_cast<std::size_t>(file.size);
            return m;
        }
    }
    if (file.size > MaxCopiedBytes) return m;
    // Not mappable (a file system without mmap): read it once.
    m.copy_.resize(static_cast<std::size_t>(file.size));
    std::size_t done = 0;
    while (done < m.copy_.size()) {
        const ssize_t n = ::read(file.fd.get(), m.copy_.data() + done, m.copy_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Fewer bytes than expected leave a shorter copy, while fileSize_ keeps the size from the
    // opening.
    m.copy_.resize(done);
    m.bytes_ = m.copy_.data();
    m.length_ = done;
    return m;
}

// A copy never qualifies. The time of status change is compared as well, because a program can set
// the modification time back but not that one.
bool PictureMapping::stillShows(const struct stat& st) const {
    return mapping_ != nullptr && S_ISREG(st.st_mode) && st.st_dev == status_.st_dev &&
           st.st_ino == status_.st_ino && st.st_size == status_.st_size &&
           sameTime(st.st_mtim, status_.st_mtim) && sameTime(st.st_ctim, status_.st_ctim);
}

}  // namespace pixmar::platform
