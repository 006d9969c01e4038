// The files of a run whose picture was imported: the scan reads the 320 x 200
// BMP made from it (import/ImportedBmp.h) from memory, as if it were the open
// picture file; everything else goes to the real files untouched.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Services.h"

namespace pixmar {

class MemoryPicture final : public platform::Files {
public:
    // One per run: a run begins.
    explicit MemoryPicture(platform::Files& files) : files_(files) { files_.beginRun(); }

    // Closes the real file, if any, and makes `bytes` the open picture, at
    // position 0, until the next openExisting, createFile or closeFile.
    void openInMemory(std::vector<std::uint8_t> bytes);
    bool inMemory() const { return inMemory_; }

    platform::FileError openExisting(std::string_view name) override;
    std::uint64_t size() const override;
    void seekTo(std::uint32_t position) override;
    std::uint8_t readByte() override;
    std::span<const std::uint8_t> contents() const override;
    void pictureReadUpTo(std::uint64_t offset) override {
        if (!inMemory_) files_.pictureReadUpTo(offset);
    }

    platform::FileError checkOutput(std::string_view name) const override {
        return files_.checkOutput(name);
    }
    platform::FileError createFile(std::string_view name) override;
    platform::FileError writeBytes(std::span<const std::uint8_t> bytes) override {
        return files_.writeBytes(bytes);
    }
    platform::FileError closeFile() override;
    bool outputInPlace() const override { return files_.outputInPlace(); }

    bool sameFile(std::string_view pictureName, std::string_view outputName) const override {
        return files_.sameFile(pictureName, outputName);
    }
    std::vector<std::string> namesMatching(std::string_view name) const override {
        return files_.namesMatching(name);
    }
    std::string nameOnDisk(std::string_view name) const override { return files_.nameOnDisk(name); }
    platform::FileError exactEntry(std::string_view name) const override {
        return files_.exactEntry(name);
    }

private:
    platform::Files& files_;
    bool inMemory_ = false;
    std::vector<std::uint8_t> bytes_;
    std::uint32_t position_ = 0;
};

}  // namespace pixmar
