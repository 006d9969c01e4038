/*
 * Every operation goes through one of two shared records: the poll counter, which stamps clicks
 * and file creation, and the single open file, held as a name, a pointer into the disk map and a
 * position. Keys reach the queue from the schedule during polls, and from the unseen keys or the
 * answer list during waits. Opening or creating first closes what was open, and reads and writes
 * then act on that one file according to its mode. Name lookups try the exact entry first and fall
 * back to a comparison without case.
 */
#include "support/TestPlatform.h"

#include <algorithm>

namespace pixmar::testing {

namespace {
// Folds only A to Z, so bytes above 127 must match exactly when names are compared.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}
}  // namespace

TestPlatform::TestPlatform(std::uint32_t pollsPerService)
    : video_(*this),
      keyboard_(*this, pollsPerService),
      platform_{video_, keyboard_, *this, *this, *this} {}

std::string TestPlatform::textRow(int row) const {
    std::string out;
    for (const auto& cell : video_.textCells()[static_cast<std::size_t>(row)])
        out += static_cast<char>(cell.character);
    return out;
}

std::vector<int> TestPlatform::clickHalfPeriods() const {
    std::vector<int> out;
    for (const auto& c : clicks_) out.push_back(c.halfPeriod);
    return out;
}

// Passing the same kind twice drops just that kind.
std::vector<FileOp> TestPlatform::fileOpsWithout(FileOp::Kind a, FileOp::Kind b) const {
    std::vector<FileOp> out;
    std::copy_if(fileOps.begin(), fileOps.end(), std::back_inserter(out),
                 [&](const FileOp& op) { return op.kind != a && op.kind != b; });
    return out;
}

void TestPlatform::service(platform::KeyQueue& queue) {
    ++polls_;
    if (atEveryPoll) atEveryPoll();
    // Keys whose poll has come are delivered and dropped, so that a run with
    // no key left to come pays only the count.
    while (!scheduled_.empty() && scheduled_.begin()->first <= polls_) {
        // Keys scheduled for the same poll come out in the order they were added, as the multimap
        // keeps equal keys in insertion order.
        queue.push(scheduled_.begin()->second);
        scheduled_.erase(scheduled_.begin());
    }
}

// A wait does not advance the poll count and does not look at the scheduled keys.
bool TestPlatform::waitForKey(platform::KeyQueue& queue, std::string_view question) {
    questions_.emplace_back(question);
    // Keys already in the device come first, as with a real one.
    if (!unseen_.empty()) {
        takePending(queue);
        return true;
    }
    if (answered_ >= answers_.size()) return false;
    queue.push(static_cast<std::uint8_t>(answers_[answered_++]));
    return true;
}

std::optional<std::string> TestPlatform::findPicture(std::string_view name) const {
    if (disk.count(std::string(name))) return std::string(name);
    std::optional<std::string> found;
    int matches = 0;
    for (const auto& [entry, bytes] : disk) {
        if (lowerAscii(entry) == lowerAscii(name)) {
            found = entry;
            ++matches;
        }
    }
    // With "A.BMP" and "a.bmp" on disk, asking for "A.bmp" counts two matches and finds nothing,
    // while asking for "a.bmp" returns at once above.
    return matches == 1 ? found : std::nullopt;
}

// A failed open leaves no file open, since the previous one is closed before the lookup. The
// attempt is recorded either way.
platform::FileError TestPlatform::openExisting(std::string_view name) {
    closeFile();
    fileOps.push_back({FileOp::Open, std::string(name)});
    auto found = findPicture(name);
    if (!found)
        return namesMatching(name).empty() ? platform::FileError::NotFound
                                           : platform::FileError::Ambiguous;
    open_ = *found;
    // The pointer survives insertions of other entries in the map, but not the removal of this
    // one, so a test must not erase an open file.
    openBytes_ = &disk.at(*found);
    openForWriting_ = false;
    position_ = 0;
    return platform::FileError::None;
}

std::uint64_t TestPlatform::size() const {
    if (!open_) return 0;
    return openBytes_->size();
}

void TestPlatform::seekTo(std::uint32_t position) {
    if (recordReads) fileOps.push_back({FileOp::Seek, {}, position});
    position_ = position;
}

std::uint8_t TestPlatform::readByte() {
    // Recorded before the checks, with the position before it advances, so a read that yields 0
    // past the end is logged too.
    if (recordReads) fileOps.push_back({FileOp::Read, {}, position_});
    if (!open_ || openForWriting_) return 0;
    const auto& bytes = *openBytes_;
    if (position_ >= bytes.size()) return 0;
    return bytes[position_++];
}

// Bytes read through this view leave no Read entries and do not move the position.
std::span<const std::uint8_t> TestPlatform::contents() const {
    if (!open_ || openForWriting_) return {};
    return disk.at(*open_);
}

platform::FileError TestPlatform::checkOutput(std::string_view) const {
    return outputCheckFailure.value_or(platform::FileError::None);
}

platform::FileError TestPlatform::createFile(std::string_view name) {
    closeFile();
    fileOps.push_back({FileOp::Create, std::string(name)});
    // The poll and the page are captured before the failure check, so they are also set when
    // creation is refused.
    pollAtCreate_ = polls_;
    pageAtCreate_ = video_.canvas();
    if (createFailure) return *createFailure;
    open_ = std::string(name);
    // Takes the name exactly as given: an existing entry is emptied, and a name differing only in
    // case makes a second entry.
    openBytes_ = &disk[*open_];
    openBytes_->clear();
    openForWriting_ = true;
    writeError_ = platform::FileError::None;
    return platform::FileError::None;
}

platform::FileError TestPlatform::writeBytes(std::span<const std::uint8_t> bytes) {
    fileOps.push_back({FileOp::Write, {}, static_cast<std::uint32_t>(bytes.size())});
    if (!open_ || !openForWriting_) return platform::FileError::Other;
    auto& file = *openBytes_;
    for (std::uint8_t b : bytes) {
        // With room for 10 bytes and 8 already stored, a write of 5 stores 2 and reports NoSpace,
        // though its Write entry says 5. The error stays until the next successful creation.
        if (diskSpace && file.size() >= *diskSpace) {
            writeError_ = platform::FileError::NoSpace;
            break;
        }
        file.push_back(b);
    }
    return writeError_;
}

platform::FileError TestPlatform::closeFile() {
    if (!open_) return platform::FileError::None;
    fileOps.push_back({FileOp::Close, *open_});
    // The mode is saved before the reset, because only a written file reports its earlier write
    // error on closing.
    bool wrote = openForWriting_;
    open_.reset();
    openBytes_ = nullptr;
    openForWriting_ = false;
    return wrote ? writeError_ : platform::FileError::None;
}

std::string TestPlatform::nameOnDisk(std::string_view name) const {
    if (disk.count(std::string(name))) return std::string(name);
    std::vector<std::string> found;
    for (const auto& [entry, bytes] : disk)
        if (lowerAscii(entry) == lowerAscii(name)) found.push_back(entry);
    return found.size() == 1 ? found.front() : std::string(name);
}

platform::FileError TestPlatform::exactEntry(std::string_view name) const {
    return disk.count(std::string(name)) ? platform::FileError::None
                                         : platform::FileError::NotFound;
}

std::vector<std::string> TestPlatform::namesMatching(std::string_view name) const {
    std::vector<std::string> found;
    if (disk.count(std::string(name))) return found;
    for (const auto& [entry, bytes] : disk)
        if (lowerAscii(entry) == lowerAscii(name)) found.push_back(entry);
    // A lone match is no ambiguity, so the list is either empty or holds at least two names.
    if (found.size() < 2) found.clear();
    return found;
}

bool TestPlatform::sameFile(std::string_view pictureName, std::string_view outputName) const {
    auto picture = findPicture(pictureName);
    if (!picture) return false;
    auto link = links.find(std::string(outputName));
    // With a link from "out.gfx" to "a.bmp", the picture "A.BMP" resolves to "a.bmp" and the two
    // are the same file. Without a link the output name is compared case-sensitively.
    return *picture == (link == links.end() ? std::string(outputName) : link->second);
}

}  // namespace pixmar::testing
