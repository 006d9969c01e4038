// File services on a POSIX system, with DOS-like names.
//
// The picture is opened read-only and mapped (or read once) into memory, so
// positioned one-byte reads are memory accesses. The output is written through
// a buffer that reaches the file when it is full and when the file is closed;
// an output still open when the object is destroyed is closed then.
#pragma once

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

class PosixFiles final : public Files {
public:
    PosixFiles() = default;
    PosixFiles(const PosixFiles&) = delete;
    PosixFiles& operator=(const PosixFiles&) = delete;
    ~PosixFiles() override;

    FileError openExisting(std::string_view name) override;
    std::uint32_t size() const override { return static_cast<std::uint32_t>(length_); }
    void seekTo(std::uint32_t position) override { position_ = position; }
    std::uint8_t readByte() override {
        if (position_ >= length_) return 0;
        return bytes_[position_++];
    }
    std::span<const std::uint8_t> contents() const override {
        return {bytes_, static_cast<std::size_t>(length_)};
    }

    FileError createFile(std::string_view name) override;
    FileError writeBytes(std::span<const std::uint8_t> bytes) override;
    FileError closeFile() override;

    bool sameFile(std::string_view pictureName, std::string_view outputName) const override;

private:
    void flush();
    void releasePicture();

    // The picture.
    const std::uint8_t* bytes_ = nullptr;
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;
    void* mapping_ = nullptr;
    std::vector<std::uint8_t> copy_;

    // The output.
    int outputFd_ = -1;
    std::vector<std::uint8_t> buffer_;
    FileError writeError_ = FileError::None;
};

}  // namespace pixmar::platform
