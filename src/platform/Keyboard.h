// Keyboard services.
//
// A key text is what one poll delivers: nothing, or one character, the key's
// character code or, for a key without one (arrows, function keys, Alt with a
// letter...), its PC scan code. Up is 72 like "H": the text alone cannot tell.
//
// Polls must stay cheap: the long passes poll once per pixel, tens of millions
// of times in a run. pollKey therefore only counts down and takes a key from a
// small queue; every `pollsPerService` polls it lets the back end service its
// devices (read the terminal, pump window events, present a frame on a clock).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pixmar::platform {

using KeyText = std::optional<std::uint8_t>;

// Keys taken from a device and not yet polled. A full queue drops new keys,
// as the PC's type-ahead buffer does.
class KeyQueue {
public:
    bool empty() const { return count_ == 0; }
    void push(std::uint8_t key) {
        if (count_ == keys_.size()) return;
        keys_[(head_ + count_) % keys_.size()] = key;
        ++count_;
    }
    KeyText pop() {
        if (count_ == 0) return std::nullopt;
        std::uint8_t key = keys_[head_];
        head_ = (head_ + 1) % keys_.size();
        --count_;
        return key;
    }

private:
    std::array<std::uint8_t, 16> keys_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

// What a wait for an answer is about, in French: the whole sentence, and
// shorter wordings for a display too narrow for it, from the longest, each as
// the rows it takes. Every wording names every key that answers.
// `remaining` tells how far the questions have come ("encore 24"), for
// displays that show the page beside the question; empty when not told.
struct Question {
    std::string text;
    std::vector<std::vector<std::string>> shorter;
    std::string remaining;
};

class KeyDevice {
public:
    virtual ~KeyDevice() = default;
    // Called from pollKey every `pollsPerService` polls. Must not block; may push
    // keys that have arrived, and may present a frame.
    virtual void service(KeyQueue& queue) = 0;
    // Blocks until at least one key has been pushed (true), or until no key can
    // ever come again, such as at the end of a scripted input (false).
    // `question` is a one-line French description of what is being asked and
    // of the keys that answer it, for back ends where the page cannot be seen.
    virtual bool waitForKey(KeyQueue& queue, std::string_view question) = 0;
    // The same, for a device that can lay out a question's shorter wordings;
    // the others are given the whole sentence.
    virtual bool waitForAnswer(KeyQueue& queue, const Question& question) {
        return waitForKey(queue, question.text);
    }
    // Pushes every key that has already arrived, whatever the servicing clock
    // says. Must not block. Devices serviced at every poll have nothing to add.
    virtual void takePending(KeyQueue&) {}
};

// Stops the program: a loop counted more polls at once than could only count down.
[[noreturn]] void pollOverCount();

class Keyboard final {
public:
    Keyboard(KeyDevice& device, std::uint32_t pollsPerService)
        : device_(device), period_(pollsPerService == 0 ? 1 : pollsPerService) {}

    // Never waits; takes at most one key. Most polls only count down: while no
    // key waits in the queue, nothing can come before the next service.
    KeyText pollKey() {
        if (--countdown_ != 0) return std::nullopt;
        untilService_ -= countdownFrom_;
        if (untilService_ == 0) {
            untilService_ = period_;
            device_.service(queue_);
        }
        KeyText key = queue_.pop();
        restartCountdown();
        return key;
    }

    // The units of work `first` to `end - 1` of a loop that polls once before
    // each of them, the polls that can only count down counted in runs (no
    // key waits, and the device is not due before them: each would give
    // nothing, as pollKey would).
    //   quiet(from, to) makes the units from .. to - 1, whose polls are counted
    //     after it; it returns `to`, or the unit before `to` at which the loop
    //     is to end, whose poll is counted too.
    //   polled(at) makes unit `at` and polls once itself, with pollKey, at the
    //     point of the unit where its poll belongs; false ends the loop there.
    // Returns the unit at which the loop ended, `end` when it ran through.
    // Always inlined: the loops that use it keep their state in registers.
    template <class Quiet, class Polled>
    [[gnu::always_inline]] std::uint64_t pollEach(std::uint64_t first, std::uint64_t end,
                                                  Quiet quiet, Polled polled) {
        std::uint64_t at = first;
        while (at < end) {
            const std::uint64_t run = std::min<std::uint64_t>(end - at, quietPolls());
            if (run == 0) {
                if (!polled(at)) return at;
                ++at;
                continue;
            }
            const std::uint64_t to = at + run;
            const std::uint64_t stop = quiet(at, to);
            countQuietPolls(stop < to ? stop - at + 1 : stop - at);
            if (stop < to) return stop;
            at = to;
        }
        return end;
    }

    // Polls from now on that can only count down.
    std::uint32_t quietPolls() const { return countdown_ - 1; }
    // Counts `polls` of them at once. More than quietPolls() is a fault of the
    // caller, which would wrap the countdown and leave the device unserviced
    // for good: it stops the program instead.
    void countQuietPolls(std::uint64_t polls) {
        if (polls > quietPolls()) [[unlikely]]
            pollOverCount();
        countdown_ -= static_cast<std::uint32_t>(polls);
    }

    // A key that arrived before now and that no poll has taken yet, if any.
    // Polls see the device only every `pollsPerService` polls; before a wait,
    // this gives the caller the keys that its last polls would have seen.
    KeyText takeTypedAhead() {
        catchUp();
        if (queue_.empty()) device_.takePending(queue_);
        KeyText key = queue_.pop();
        restartCountdown();
        return key;
    }

    // Takes a key typed ahead, or waits for one. Empty only when the device
    // says no key can come any more.
    KeyText waitKey(std::string_view question) {
        catchUp();
        KeyText key;
        if (!queue_.empty() || device_.waitForKey(queue_, question)) key = queue_.pop();
        restartCountdown();
        return key;
    }
    KeyText waitKey(const Question& question) {
        if (queue_.empty() && !device_.waitForAnswer(queue_, question)) return std::nullopt;
        return queue_.pop();
    }

private:
    // The polls counted down since the countdown started, taken off the
    // polls until the next service.
    void catchUp() {
        untilService_ -= countdownFrom_ - countdown_;
        countdownFrom_ = countdown_;
    }
    // The next poll that must do more than count down: the one that services
    // the device, or the very next one while a key waits.
    void restartCountdown() { countdown_ = countdownFrom_ = queue_.empty() ? untilService_ : 1; }

    KeyDevice& device_;
    std::uint32_t period_;
    // Polls until the device is serviced, as of the start of the countdown;
    // the first poll services it.
    std::uint32_t untilService_ = 1;
    std::uint32_t countdown_ = 1;
    std::uint32_t countdownFrom_ = 1;
    KeyQueue queue_;
};

}  // namespace pixmar::platform
