// An in-memory platform for the tests: it records the text screen, the page and
// palette, the speaker clicks and every file operation, and plays a key script
// in which a chosen key arrives at a chosen poll and waits are answered from a
// list. By default its keyboard is serviced at every poll, so poll numbers are
// exact; a longer servicing period makes the long passes cheaper, and then a
// "poll" below means a servicing (one every `pollsPerService` polls).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace pixmar::testing {

struct FileOp {
    enum Kind { Open, Create, Seek, Read, Write, Close } kind;
    std::string name;         // Open, Create, Close: the file concerned
    std::uint32_t value = 0;  // Seek: the position; Write: the byte count
    friend bool operator==(const FileOp&, const FileOp&) = default;
};

class TestPlatform final : private platform::VideoSink,
                           private platform::KeyDevice,
                           private platform::Speaker,
                           private platform::Files,
                           private platform::Messages {
public:
    explicit TestPlatform(std::uint32_t pollsPerService = 1);
    TestPlatform(const TestPlatform&) = delete;
    TestPlatform& operator=(const TestPlatform&) = delete;

    platform::Platform& platform() { return platform_; }
    platform::Video& video() { return video_; }
    const platform::Video& video() const { return video_; }
    const platform::Canvas& canvas() const { return video_.canvas(); }

    // The text row as characters (code page 437 bytes), trailing blanks kept.
    std::string textRow(int row) const;

    // Keys: `key` is delivered by poll number `poll` (the first poll is 1), or
    // by the first poll after it when that one was not serviced.
    void pressAtPoll(std::uint64_t poll, std::uint8_t key) { scheduled_.emplace(poll, key); }
    // A key that has reached the device but that no poll has seen yet, as when
    // it comes between two servicings of a real device.
    void typeUnseen(std::uint8_t key) { unseen_.push(key); }
    // Waits take these keys in order; once they are used up, input has ended.
    void answerWith(std::string keys) { answers_ += keys; }
    // The keys of answerWith that waits have taken so far.
    std::string_view answersTaken() const {
        return std::string_view(answers_).substr(0, answered_);
    }
    std::uint64_t polls() const { return polls_; }
    // Called at every poll, before the poll's key is taken: a test's look at
    // the state of the phase that polls.
    std::function<void()> atEveryPoll;
    const std::vector<std::string>& questions() const { return questions_; }
    // What each question told of the values left ("encore 3"), in order.
    const std::vector<std::string>& questionCounts() const { return counts_; }

    struct Click {
        int halfPeriod;
        std::uint64_t atPoll;
    };
    const std::vector<Click>& clicks() const { return clicks_; }
    std::vector<int> clickHalfPeriods() const;

    // Files: a flat in-memory file system. Pictures are found by their exact
    // name, else by the one name that matches without regard to case (several
    // such names: Ambiguous).
    std::map<std::string, std::vector<std::uint8_t>> disk;
    std::vector<FileOp> fileOps;
    bool recordReads = true;                                // Seek and Read entries are many
    std::map<std::string, std::string> links;               // output names that lead to a picture
    std::optional<platform::FileError> outputCheckFailure;  // what checkOutput says
    std::optional<platform::FileError> createFailure;
    std::optional<std::size_t> diskSpace;  // bytes a created file may hold
    std::optional<std::string> openFile() const { return open_; }
    std::uint64_t pollAtCreate() const { return pollAtCreate_; }
    // The page as it was when the last file was created: what a GROB is sampled from.
    const platform::Canvas& pageAtCreate() const { return pageAtCreate_; }
    std::vector<FileOp> fileOpsWithout(FileOp::Kind a, FileOp::Kind b) const;

    const std::vector<std::string>& errors() const { return errors_; }
    // Every summary the run gave; the back end decides whether it is shown.
    const std::vector<std::string>& summaries() const { return summaries_; }
    const std::vector<platform::ScreenMode>& modeChanges() const { return modes_; }

private:
    platform::Canvas pageAtCreate_{};
    // VideoSink
    void modeChanged(platform::ScreenMode mode) override { modes_.push_back(mode); }
    void textCleared() override {}
    void textWritten(int, int, std::uint8_t, std::uint8_t) override {}
    void textLineEnded(bool) override {}
    // KeyDevice
    void service(platform::KeyQueue& queue) override;
    bool waitForKey(platform::KeyQueue& queue, std::string_view question) override;
    bool waitForAnswer(platform::KeyQueue& queue, const platform::Question& question) override {
        counts_.push_back(question.remaining);
        return waitForKey(queue, question.text);
    }
    void takePending(platform::KeyQueue& queue) override {
        while (auto key = unseen_.pop()) queue.push(*key);
    }
    // Speaker
    void click(int halfPeriod) override { clicks_.push_back({halfPeriod, polls_}); }
    // Files
    platform::FileError openExisting(std::string_view name) override;
    std::uint64_t size() const override;
    void seekTo(std::uint32_t position) override;
    std::uint8_t readByte() override;
    std::span<const std::uint8_t> contents() const override;
    platform::FileError checkOutput(std::string_view name) const override;
    platform::FileError createFile(std::string_view name) override;
    platform::FileError writeBytes(std::span<const std::uint8_t> bytes) override;
    platform::FileError closeFile() override;
    bool outputInPlace() const override { return true; }  // the disk map is written as it goes
    bool sameFile(std::string_view pictureName, std::string_view outputName) const override;
    std::vector<std::string> namesMatching(std::string_view name) const override;
    std::string nameOnDisk(std::string_view name) const override;
    platform::FileError exactEntry(std::string_view name) const override;
    // Messages
    void error(std::string_view text) override { errors_.emplace_back(text); }
    void summary(std::string_view text) override { summaries_.emplace_back(text); }

    std::optional<std::string> findPicture(std::string_view name) const;

    platform::Video video_;
    platform::Keyboard keyboard_;
    platform::Platform platform_;
    std::vector<platform::ScreenMode> modes_;

    std::uint64_t polls_ = 0;
    std::multimap<std::uint64_t, std::uint8_t> scheduled_;
    platform::KeyQueue unseen_;
    std::string answers_;
    std::size_t answered_ = 0;
    std::vector<std::string> questions_;
    std::vector<std::string> counts_;
    std::vector<Click> clicks_;
    std::vector<std::string> errors_;
    std::vector<std::string> summaries_;

    std::optional<std::string> open_;
    std::vector<std::uint8_t>* openBytes_ = nullptr;  // the open file's bytes in `disk`
    bool openForWriting_ = false;
    std::uint32_t position_ = 0;
    platform::FileError writeError_ = platform::FileError::None;
    std::uint64_t pollAtCreate_ = 0;
};

}  // namespace pixmar::testing
