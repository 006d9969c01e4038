/*
 * Keeps one picture and a list of finished outputs, and lets one file at a time be open, for
 * reading or for writing. Written bytes gather in pending_ and join outputs_ when closeFile runs,
 * which opening, creating or setting a picture does first, so an output left open is kept too.
 * Reading goes through a pointer into the stored bytes, without a copy.
 */
#include "backends/web/MemoryFiles.h"

#include <utility>

namespace pixmar::platform {

namespace {
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

void MemoryFiles::setPicture(std::string name, std::vector<std::uint8_t> bytes) {
    closeFile();
    pictureName_ = std::move(name);
    picture_ = std::move(bytes);
}

// There is no early exit, so among outputs whose names differ only in case the latest in the list
// is read.
FileError MemoryFiles::openExisting(std::string_view name) {
    closeFile();
    reading_ = nullptr;
    // An output written before is read back as it was closed.
    for (const Output& output : outputs_)
        if (sameNameIgnoringCase(name, output.name)) reading_ = &output.bytes;
    // The picture comes second: an output of the same name hides it.
    if (reading_ == nullptr && !pictureName_.empty() && sameNameIgnoringCase(name, pictureName_))
        reading_ = &picture_;
    if (reading_ == nullptr) return FileError::NotFound;
    position_ = 0;
    return FileError::None;
}

// Here case counts, unlike in openExisting: with "A.BMP" stored, "a.bmp" opens but is no exact
// entry.
FileError MemoryFiles::exactEntry(std::string_view name) const {
    for (const Output& output : outputs_)
        if (name == output.name) return FileError::None;
    if (!pictureName_.empty() && name == pictureName_) return FileError::None;
    return FileError::NotFound;
}

FileError MemoryFiles::checkOutput(std::string_view name) const {
    return name.empty() ? FileError::NotFound : FileError::None;
}

FileError MemoryFiles::createFile(std::string_view name) {
    closeFile();
    if (name.empty()) return FileError::NotFound;
    writing_ = true;
    pending_ = {std::string(name), {}};
    return FileError::None;
}

FileError MemoryFiles::writeBytes(std::span<const std::uint8_t> bytes) {
    if (!writing_) return FileError::Other;
    pending_.bytes.insert(pending_.bytes.end(), bytes.begin(), bytes.end());
    return FileError::None;
}

FileError MemoryFiles::closeFile() {
    // Dropped before outputs_ changes: the pointer may lead into an element that push_back moves
    // or the assignment replaces.
    reading_ = nullptr;
    if (!writing_) return FileError::None;
    writing_ = false;
    for (Output& output : outputs_)
        if (output.name == pending_.name) {
            output.bytes = std::move(pending_.bytes);
            return FileError::None;
        }
    outputs_.push_back(std::move(pending_));
    return FileError::None;
}

bool MemoryFiles::sameFile(std::string_view pictureName, std::string_view outputName) const {
    return sameNameIgnoringCase(pictureName, outputName);
}

}  // namespace pixmar::platform
