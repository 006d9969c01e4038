// The picture's bytes in memory: a read-only mapping of the file, or, on a
// file system that cannot map it, one copy read when it is opened.
//
// Only a regular file is opened: its kind is known from stat() before the
// open, which is made non-blocking besides, so that a FIFO or a device never
// blocks the run nor feeds it without end.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "backends/common/FileDescriptor.h"
#include "platform/Services.h"

namespace pixmar::platform {

// What errno says, as the user is told it.
FileError fileErrorFromErrno(int error);

// The kind of a file that is not regular; None for a regular file.
FileError kindOf(mode_t mode);

// A regular file open for reading.
struct RegularFile {
    FileDescriptor fd;
    std::uint64_t size = 0;
    struct stat status {};  // of the open descriptor
};

// Opens the file that `path` leads to for reading, if it is a regular file;
// a directory, a FIFO, a device or a socket is refused with its kind without
// being opened. `known`, when given, is what stat() told of the path just
// before. The descriptor is close-on-exec and never the controlling terminal.
FileError openRegularFile(const std::string& path, RegularFile& file,
                          const struct stat* known = nullptr);

// The bytes of one picture file and what that file was when it was opened.
// Move-only: the mapping is unmapped once, by its last owner.
class PictureMapping {
public:
    PictureMapping() = default;
    PictureMapping(PictureMapping&& other) noexcept;
    PictureMapping& operator=(PictureMapping&& other) noexcept;
    PictureMapping(const PictureMapping&) = delete;
    PictureMapping& operator=(const PictureMapping&) = delete;
    ~PictureMapping();

    // Maps the open file, or reads it once where it cannot be mapped (no
    // further than the size it had when opened, at most 4 GiB - 1: the reader
    // refuses anything larger all the same).
    static PictureMapping of(const std::string& path, const RegularFile& file);

    std::span<const std::uint8_t> bytes() const { return {bytes_, length_}; }
    std::uint64_t fileSize() const { return fileSize_; }
    bool mapped() const { return mapping_ != nullptr; }
    const std::string& path() const { return path_; }
    const struct stat& status() const { return status_; }
    // Whether stat() of its path now tells the same file, unchanged (device,
    // inode, size, times of change): a new opening would read these bytes.
    bool stillShows(const struct stat& now) const;
    // A mapping gives back the whole pages before `offset`: they leave the
    // process's memory and are read from the file again if read. A copy is kept.
    void giveBackBefore(std::uint64_t offset);

private:
    void release();

    void* mapping_ = nullptr;
    std::vector<std::uint8_t> copy_;
    const std::uint8_t* bytes_ = nullptr;
    std::size_t length_ = 0;
    std::uint64_t fileSize_ = 0;
    std::string path_;
    struct stat status_ {};
};

}  // namespace pixmar::platform
