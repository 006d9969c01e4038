// File services on a POSIX system, with DOS-like names.
//
// The picture is opened read-only and mapped (or read once) into memory, so
// positioned one-byte reads are memory accesses. Only a regular file is opened:
// its kind is known from stat() before the open, which is made non-blocking
// besides, so that a FIFO or a device never blocks the run nor feeds it without
// end.
//
// The output is written into a temporary file beside it (".pixmar-XXXXXX" in
// the directory of the file that the name leads to, through symbolic links),
// which takes the output's name when the file is closed; an existing output
// keeps its mode, and one that cannot be written is refused, not replaced. A
// failure, or a signal that ends the process, removes the temporary file and
// leaves the previous output as it was. Where the directory cannot take a new
// file but the existing output can be written, it is written in place. Writes
// go through a buffer that reaches the file when it is full and when the file
// is closed; a write that would fill it on its own, while it holds nothing,
// goes to the file directly. An output still open when the object is
// destroyed is closed then.
//
// A picture closed keeps its mapping until another file is opened or created:
// opened again under the same name while stat() still tells the same file,
// unchanged (device, inode, size, times of change), it is read from that
// mapping, which shows the file as a new one would. sameFile compares an output
// with that file, the one read, when the picture's name is the one it was
// opened under.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Services.h"

namespace pixmar::platform {

// The path as it exists on disk: each component that does not exist exactly
// as written is replaced by the one directory entry that matches it without
// regard to ASCII case. A component with no such entry, or with several, is
// kept as written. With lookUpLast false, the last component is kept as written.
std::string resolveDosPath(std::string_view path, bool lookUpLast);

// Where a component of the path matched several entries without regard to case
// (and none exactly), those entries as paths, sorted; empty otherwise.
std::vector<std::string> ambiguousDosPaths(std::string_view path, bool lookUpLast);

// What errno says, as the user is told it.
FileError fileErrorFromErrno(int error);

// A regular file open for reading.
struct RegularFile {
    int fd = -1;
    std::uint64_t size = 0;
    struct stat status {};  // of the open descriptor
};

// Opens the file that `path` leads to for reading, if it is a regular file;
// a directory, a FIFO, a device or a socket is refused with its kind without
// being opened. The descriptor is close-on-exec and never the controlling
// terminal. On failure file.fd stays -1.
FileError openRegularFile(const std::string& path, RegularFile& file);

// Ignores SIGXFSZ, so that a write past the file-size limit (ulimit -f) fails
// with EFBIG, to be reported, instead of ending the process. Done once by the
// first PosixFiles; a signal that was already ignored stays so.
void ignoreFileSizeSignal();

class PosixFiles final : public Files {
public:
    PosixFiles();
    PosixFiles(const PosixFiles&) = delete;
    PosixFiles& operator=(const PosixFiles&) = delete;
    ~PosixFiles() override;

    FileError openExisting(std::string_view name) override;
    std::uint64_t size() const override { return fileSize_; }
    void seekTo(std::uint32_t position) override { position_ = position; }
    std::uint8_t readByte() override {
        if (position_ >= length_) return 0;
        return bytes_[position_++];
    }
    std::span<const std::uint8_t> contents() const override {
        if (bytes_ == nullptr) return {};
        return {bytes_, static_cast<std::size_t>(length_)};
    }

    FileError checkOutput(std::string_view name) const override;
    FileError createFile(std::string_view name) override;
    FileError writeBytes(std::span<const std::uint8_t> bytes) override;
    FileError closeFile() override;
    bool outputInPlace() const override { return inPlace_; }

    bool sameFile(std::string_view pictureName, std::string_view outputName) const override;
    std::vector<std::string> namesMatching(std::string_view name) const override;

private:
    void writeOut(std::span<const std::uint8_t> bytes);
    void flush();
    void releasePicture();
    bool reopenKept(const std::string& path, const struct stat& st);
    void dropKept();
    // The status of the file that is mapped, open or kept, when it was opened
    // under exactly this name: the file that was read, without a lookup.
    const struct stat* mappedStatus(std::string_view name) const;
    FileError finishOutput();

    // The picture.
    const std::uint8_t* bytes_ = nullptr;
    std::uint64_t length_ = 0;    // bytes that can be read
    std::uint64_t fileSize_ = 0;  // the size of the file
    std::uint64_t position_ = 0;
    void* mapping_ = nullptr;
    std::vector<std::uint8_t> copy_;
    // The mapping of the last picture closed, and what that file was.
    void* keptMapping_ = nullptr;
    std::uint64_t keptLength_ = 0;
    std::string keptPath_;
    struct stat keptStatus_ {};
    std::string picturePath_;  // of the picture open, when mapped
    struct stat pictureStatus_ {};

    // The output.
    int outputFd_ = -1;
    std::string outputPath_;     // the file the output replaces
    std::string temporaryPath_;  // empty when written in place
    bool inPlace_ = false;
    int cleanupSlot_ = -1;  // where a signal finds the temporary file to remove
    std::vector<std::uint8_t> buffer_;
    FileError writeError_ = FileError::None;
};

}  // namespace pixmar::platform
