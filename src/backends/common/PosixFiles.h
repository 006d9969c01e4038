// File services on a POSIX system: names matched without regard to case
// (NameLookup.h), the picture read from memory (PictureMapping.h), the output
// written whole or not at all (OutputFile.h).
//
// Positioned one-byte reads of the picture are memory accesses. A picture
// closed keeps its mapping until another file is opened or created: opened
// again under the same name while stat() still tells the same file, unchanged,
// it is read from that mapping, which shows the file as a new one would.
// sameFile compares an output with that file, the one read, when the
// picture's name is the one it was opened under. An output still open when the
// object is destroyed is closed then.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/common/NameLookup.h"
#include "backends/common/OutputFile.h"
#include "backends/common/PictureMapping.h"
#include "platform/Services.h"

namespace pixmar::platform {

class PosixFiles final : public Files {
public:
    // Ignores SIGXFSZ (EndingSignals.h), so that a write past the file-size
    // limit is a failure to tell.
    PosixFiles();
    PosixFiles(const PosixFiles&) = delete;
    PosixFiles& operator=(const PosixFiles&) = delete;
    ~PosixFiles() override;

    FileError openExisting(std::string_view name) override;
    std::uint64_t size() const override { return picture_.fileSize(); }
    void seekTo(std::uint32_t position) override { position_ = position; }
    std::uint8_t readByte() override {
        if (position_ >= bytes_.size()) return 0;
        return bytes_[position_++];
    }
    std::span<const std::uint8_t> contents() const override { return bytes_; }
    void pictureReadUpTo(std::uint64_t offset) override { picture_.giveBackBefore(offset); }

    FileError checkOutput(std::string_view name) const override;
    FileError createFile(std::string_view name) override;
    FileError writeBytes(std::span<const std::uint8_t> bytes) override;
    FileError closeFile() override;
    bool outputInPlace() const override { return output_.inPlace(); }

    bool sameFile(std::string_view pictureName, std::string_view outputName) const override;
    std::vector<std::string> namesMatching(std::string_view name) const override;
    std::string nameOnDisk(std::string_view name) const override;
    FileError exactEntry(std::string_view name) const override;
    void beginRun() override { output_.beginRun(); }

    // How many times a directory was read for the names' case, for the tests.
    unsigned directoryReads() const { return names_.directoryReads(); }

private:
    void releasePicture();
    // The path that an existing file's name leads to, and the file's status.
    std::string existingPath(std::string_view name, struct stat& st, bool& found) const;
    // The status of the file that is open or kept, when it was opened under
    // exactly this name: the file that was read, without a lookup.
    const struct stat* mappedStatus(std::string_view name) const;

    NameLookup names_;
    PictureMapping picture_;  // the picture open
    PictureMapping kept_;     // the last picture closed
    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
    OutputFile output_;
};

}  // namespace pixmar::platform
