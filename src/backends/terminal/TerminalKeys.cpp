/*
 * Turns the terminal's byte stream into one-byte keys with a state machine that keeps its place
 * between reads, so a sequence may be split at any byte. From the ground state a byte is a key or
 * opens a sequence; later bytes go to the handler of the current state, which collects them, emits
 * a key, notes a terminal reply or drops the sequence. All sequences share the start time and
 * buffers that startSequence resets. Time is the second input: where ESC or its next byte could
 * also be a key by itself, only the expiry of the wait decides.
 */
#include "backends/terminal/TerminalKeys.h"

#include <algorithm>
#include <array>

#include "backends/common/Cp437.h"
#include "platform/PcKeys.h"
#include "platform/Utf8.h"

namespace pixmar::platform {

namespace {

constexpr std::uint8_t Esc = 0x1B;
constexpr std::uint8_t Bel = 0x07;
constexpr std::uint8_t Del = 0x7F;
constexpr std::uint8_t BackspaceKey = 8;
constexpr std::size_t MaxParameters = 16;
constexpr std::size_t MaxControlString = 256;

// The final byte of CSI A..D, H, F, P..S and of SS3 with the same letters.
std::optional<std::uint8_t> letterKey(std::uint8_t final) {
    switch (final) {
        case 'A': return pc::Up;
        case 'B': return pc::Down;
        case 'C': return pc::Right;
        case 'D': return pc::Left;
        case 'H': return pc::Home;
        case 'F': return pc::End;
        case 'P':
        case 'Q':
        case 'R':
        // 'P' gives function key 1 and 'S' gives 4.
        case 'S': return pc::functionKey(final - 'P' + 1);
        default: return std::nullopt;
    }
}

// The number of CSI n ~.
std::optional<std::uint8_t> tildeKey(int n) {
    switch (n) {
        case 1:
        case 7: return pc::Home;
        case 2: return pc::Insert;
        case 3: return pc::Delete;
        case 4:
        case 8: return pc::End;
        case 5: return pc::PageUp;
        case 6: return pc::PageDown;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return pc::functionKey(n - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        // The numbering skips 16, so the offset is one more than above: 15 is F5 and 17 is F6.
        case 21: return pc::functionKey(n - 11);
        case 23: return pc::F11;
        case 24: return pc::F12;
        default: return std::nullopt;
    }
}

}  // namespace

// Restarts the wait as well as the buffers, so ESC and the '[' after it each get the full
// EscapeWaitMs. stringKind_ and character_ are left for the caller to set.
void KeyDecoder::startSequence(State state, std::uint64_t nowMs) {
    state_ = state;
    startedMs_ = nowMs;
    parameters_.clear();
    pendingString_.clear();
}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, std::uint64_t nowMs, KeyQueue& keys) {
    // Must come before the loop: with an ESC read at 100 and '[' at 125, the wait is over, so the
    // ESC becomes the Escape key and '[' an ordinary character.
    expire(nowMs, keys);
    for (std::uint8_t byte : bytes) {
        switch (state_) {
            case State::Ground: ground(byte, nowMs, keys); break;
            case State::Escape: afterEscape(byte, nowMs, keys); break;
            case State::Csi: csi(byte, keys); break;
            case State::LinuxFunction:
                state_ = State::Ground;
                if (byte >= 'A' && byte <= 'E') keys.push(pc::functionKey(byte - 'A' + 1));
                break;
            case State::Ss3:
                state_ = State::Ground;
                if (auto key = letterKey(byte)) keys.push(*key);
                break;
            case State::ControlString:
            case State::OtherString:
                if (byte == Esc) {
                    // keepString looks at state_ to tell which string ended, so it has to run
                    // before the state changes.
                    keepString();
                    state_ = State::ControlStringEscape;
                } else if (byte == Bel || pendingString_.size() >= MaxControlString) {
                    keepString();
                    state_ = State::Ground;
                } else {
                    pendingString_.push_back(static_cast<char>(byte));
                }
                break;
            case State::ControlStringEscape:
                // ESC \ ends the string; an ESC followed by anything else starts
                // a new sequence.
                if (byte == '\\') {
                    state_ = State::Ground;
                } else {
                    startSequence(State::Escape, nowMs);
                    // The ESC was already consumed by the string, so this byte is handled as the
                    // one following it.
                    afterEscape(byte, nowMs, keys);
                }
                break;
            case State::Utf8: utf8(byte, nowMs, keys); break;
        }
    }
}

// Strings opened by ']' or '^' are read only to keep their bytes out of the keys; their bodies are
// not kept.
void KeyDecoder::keepString() {
    if (state_ == State::ControlString) controlString_ = pendingString_;
    if (state_ == State::OtherString && stringKind_ == '_') applicationString_ = pendingString_;
}

bool KeyDecoder::hasDeviceAttribute(int n) const {
    int value = 0;
    bool digits = false;
    // The added semicolon closes the last number. Whole numbers are compared, so in "62;4" a
    // search for 4 matches and one for 6 does not.
    for (char c : deviceAttributes_ + ";") {
        if (c >= '0' && c <= '9') {
            // The cap keeps a long run of digits from overflowing the int.
            value = std::min(value * 10 + (c - '0'), 100000);
            digits = true;
        } else {
            if (digits && value == n) return true;
            value = 0;
            digits = false;
        }
    }
    return false;
}

void KeyDecoder::ground(std::uint8_t byte, std::uint64_t nowMs, KeyQueue& keys) {
    if (byte == Esc) {
        startSequence(State::Escape, nowMs);
    } else if (byte == Del) {
        keys.push(BackspaceKey);
    } else if (byte < 0x80) {
        keys.push(byte);
    } else if (utf8SequenceLength(byte) > 1) {
        startSequence(State::Utf8, nowMs);
        character_.assign(1, static_cast<char>(byte));
    }
    // A stray continuation byte or an invalid lead byte gives no key.
}

void KeyDecoder::utf8(std::uint8_t byte, std::uint64_t nowMs, KeyQueue& keys) {
    if ((byte & 0xC0) != 0x80) {
        // The character was cut short; the byte starts something new.
        state_ = State::Ground;
        // ground leaves state_ alone for a plain key, which is why it is set to Ground first.
        ground(byte, nowMs, keys);
        return;
    }
    character_.push_back(static_cast<char>(byte));
    if (character_.size() < utf8SequenceLength(static_cast<std::uint8_t>(character_[0]))) return;
    state_ = State::Ground;
    // A malformed character, or one without a code page 437 code, gives no key.
    if (auto cp = decodeUtf8(character_))
        if (auto code = cp437FromUnicode(*cp)) keys.push(*code);
}

void KeyDecoder::afterEscape(std::uint8_t byte, std::uint64_t nowMs, KeyQueue& keys) {
    switch (byte) {
        case '[': startSequence(State::Csi, nowMs); return;
        case 'O': startSequence(State::Ss3, nowMs); return;
        case 'P': startSequence(State::ControlString, nowMs); return;
        case ']':
        case '_':
        case '^':
            startSequence(State::OtherString, nowMs);
            // The three kinds share one state; keepString needs the opening byte to tell them
            // apart.
            stringKind_ = static_cast<char>(byte);
            return;
        case Esc:
            // Escape pressed twice: the first cannot start a sequence.
            keys.push(EscapeKey);
            startSequence(State::Escape, nowMs);
            return;
        default:
            state_ = State::Ground;
            // Alt with any other key has no key text.
            if (auto key = pc::altScanCode(static_cast<char>(byte))) keys.push(*key);
    }
}

void KeyDecoder::csi(std::uint8_t byte, KeyQueue& keys) {
    // '[' also lies in the range of final bytes, so this test must come first. The wait is not
    // restarted here.
    if (byte == '[' && parameters_.empty()) {
        state_ = State::LinuxFunction;
    } else if (byte >= 0x20 && byte <= 0x3F) {
        // Bytes past the limit are dropped, but the sequence is still read to its final byte, so
        // the rest does not turn into keys.
        if (parameters_.size() < MaxParameters) parameters_.push_back(static_cast<char>(byte));
    } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
        finishCsi(byte, keys);
    } else {
        // A control byte inside the sequence ends it without a key.
        state_ = State::Ground;
    }
}

void KeyDecoder::finishCsi(std::uint8_t final, KeyQueue& keys) {
    if (!parameters_.empty() && parameters_.front() == '?') {
        if (final == 'c') {
            deviceAttributesSeen_ = true;
            // Stored without the '?': "?62;4" becomes "62;4".
            deviceAttributes_ = parameters_.substr(1);
        }
        return;
    }
    // Keys have digits and semicolons only; private forms (<, =, >) are replies.
    for (char c : parameters_)
        if (!((c >= '0' && c <= '9') || c == ';')) return;
    if (final == 't') {
        // A report of a size in pixels: kind ; height ; width.
        int fields[3] = {0, 0, 0};
        std::size_t field = 0;
        for (char c : parameters_) {
            if (c == ';') {
                // A third semicolon means a fourth field; returning here also keeps the index
                // inside the array.
                if (++field == 3) return;
            } else {
                fields[field] = std::min(fields[field] * 10 + (c - '0'), 100000);
            }
        }
        if (field != 2) return;
        // The report gives height first: "4;480;640" is stored as width 640, height 480.
        if (fields[0] == 4) windowPixels_ = {fields[2], fields[1]};
        if (fields[0] == 6) cellPixels_ = {fields[2], fields[1]};
        return;
    }
    if (final == '~') {
        int n = 0;
        for (char c : parameters_) {
            // Modifiers follow the semicolon and are ignored: "3;5" is still Delete.
            if (c == ';') break;
            n = n * 10 + (c - '0');
            if (n > 99) return;
        }
        if (auto key = tildeKey(n)) keys.push(*key);
        return;
    }
    // Parameters are not looked at, so "1;3" before 'A' gives plain Up.
    if (auto key = letterKey(final)) keys.push(*key);
}

void KeyDecoder::expire(std::uint64_t nowMs, KeyQueue& keys) {
    if (!msUntilExpiry(nowMs) || *msUntilExpiry(nowMs) > 0) return;
    State ended = state_;
    state_ = State::Ground;
    if (ended == State::Escape) keys.push(EscapeKey);
    // The dereference relies on altScanCode having a code for 'o', and below for 'p'.
    if (ended == State::Ss3) keys.push(*pc::altScanCode('o'));
    if (ended == State::ControlString) keys.push(*pc::altScanCode('p'));
}

std::optional<std::uint64_t> KeyDecoder::msUntilExpiry(std::uint64_t nowMs) const {
    switch (state_) {
        case State::Ground: return std::nullopt;
        // A string that has begun is a reply; it ends only with its terminator.
        case State::ControlString:
            // ESC P with no body yet may still be the Alt key, so it can time out; the first body
            // byte settles that it is a string.
            if (!pendingString_.empty()) return std::nullopt;
            break;
        case State::OtherString: return std::nullopt;
        default: break;
    }
    // A time before the start counts as no time elapsed, since the unsigned difference would wrap
    // to a huge value. Started at 100 and asked at 110, 15 ms remain.
    std::uint64_t elapsed = nowMs >= startedMs_ ? nowMs - startedMs_ : 0;
    return elapsed >= EscapeWaitMs ? 0 : EscapeWaitMs - elapsed;
}

}  // namespace pixmar::platform
