/*
 * Sends the reading calls either to a picture held in memory or to the real files, as inMemory_
 * says. openInMemory sets that flag; openExisting, createFile and closeFile clear it.
 */
#include "run/MemoryPicture.h"

namespace pixmar {

void MemoryPicture::openInMemory(std::vector<std::uint8_t> bytes) {
    files_.closeFile();
    bytes_ = std::move(bytes);
    position_ = 0;
    inMemory_ = true;
}

platform::FileError MemoryPicture::openExisting(std::string_view name) {
    inMemory_ = false;
    return files_.openExisting(name);
}

std::uint64_t MemoryPicture::size() const { return inMemory_ ? bytes_.size() : files_.size(); }

void MemoryPicture::seekTo(std::uint32_t position) {
    if (inMemory_)
        position_ = position;
    else
        files_.seekTo(position);
}

std::uint8_t MemoryPicture::readByte() {
    if (!inMemory_) return files_.readByte();
    // Past the end each read gives 0 and position_ stays put; seekTo accepts such positions
    // unchecked.
    if (position_ >= bytes_.size()) return 0;
    return bytes_[position_++];
}

std::span<const std::uint8_t> MemoryPicture::contents() const {
    if (inMemory_) return bytes_;
    return files_.contents();
}

platform::FileError MemoryPicture::createFile(std::string_view name) {
    // Were the flag left set, closeFile would return None without closing the new output file.
    inMemory_ = false;
    return files_.createFile(name);
}

platform::FileError MemoryPicture::closeFile() {
    if (!inMemory_) return files_.closeFile();
    inMemory_ = false;
    return platform::FileError::None;
}

}  // namespace pixmar
