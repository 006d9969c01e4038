// File services in memory, for a back end without a file system of its own:
// the picture is one file handed over whole under its name, and each output
// written is kept, under its name, once it is closed; it can then be read
// back as the picture can.
//
// Names are matched without regard to ASCII case, as the native file services
// match a name that does not exist as typed; there is no directory, so a name
// that holds a path is never found.
// Every output can be written: nothing else shares these files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Services.h"

namespace pixmar::platform {

// The two names are the same but for the case of A to Z.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

class MemoryFiles final : public Files {
public:
    struct Output {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };

    // The picture the run reads from now on, replacing any other; it is
    // closed, and the outputs kept so far stay.
    void setPicture(std::string name, std::vector<std::uint8_t> bytes);
    // The outputs closed so far, in the order they were closed; an output
    // written again under the same name replaces the earlier one in place.
    const std::vector<Output>& outputs() const { return outputs_; }

    FileError openExisting(std::string_view name) override;
    std::uint64_t size() const override { return reading_ != nullptr ? reading_->size() : 0; }
    void seekTo(std::uint32_t position) override { position_ = position; }
    std::uint8_t readByte() override {
        if (reading_ == nullptr || position_ >= reading_->size()) return 0;
        return (*reading_)[static_cast<std::size_t>(position_++)];
    }
    std::span<const std::uint8_t> contents() const override {
        if (reading_ == nullptr) return {};
        return *reading_;
    }

    FileError checkOutput(std::string_view name) const override;
    FileError createFile(std::string_view name) override;
    FileError writeBytes(std::span<const std::uint8_t> bytes) override;
    FileError closeFile() override;
    bool outputInPlace() const override { return false; }

    bool sameFile(std::string_view pictureName, std::string_view outputName) const override;
    std::vector<std::string> namesMatching(std::string_view) const override { return {}; }
    FileError exactEntry(std::string_view name) const override;

private:
    std::string pictureName_;
    std::vector<std::uint8_t> picture_;
    const std::vector<std::uint8_t>* reading_ = nullptr;  // the file open for reading
    std::uint64_t position_ = 0;

    bool writing_ = false;
    Output pending_;
    std::vector<Output> outputs_;
};

}  // namespace pixmar::platform
