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
struct Question {
    std::string text;
    std::vector<std::vector<std::string>> shorter;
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

class Keyboard final {
public:
    Keyboard(KeyDevice& device, std::uint32_t pollsPerService)
        : device_(device), period_(pollsPerService == 0 ? 1 : pollsPerService), untilService_(1) {}

    // Never waits; takes at most one key.
    KeyText pollKey() {
        if (--untilService_ == 0) {
            untilService_ = period_;
            device_.service(queue_);
        }
        return queue_.pop();
    }

    // A key that arrived before now and that no poll has taken yet, if any.
    // Polls see the device only every `pollsPerService` polls; before a wait,
    // this gives the caller the keys that its last polls would have seen.
    KeyText takeTypedAhead() {
        if (queue_.empty()) device_.takePending(queue_);
        return queue_.pop();
    }

    // Takes a key typed ahead, or waits for one. Empty only when the device
    // says no key can come any more.
    KeyText waitKey(std::string_view question) {
        if (queue_.empty() && !device_.waitForKey(queue_, question)) return std::nullopt;
        return queue_.pop();
    }
    KeyText waitKey(const Question& question) {
        if (queue_.empty() && !device_.waitForAnswer(queue_, question)) return std::nullopt;
        return queue_.pop();
    }

private:
    KeyDevice& device_;
    std::uint32_t period_;
    std::uint32_t untilService_;
    KeyQueue queue_;
};

}  // namespace pixmar::platform
