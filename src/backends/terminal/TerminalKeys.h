// What a terminal sends for a key, decoded into key texts.
//
// A key text is one byte (see Keyboard.h): the character code of a key that has
// one, else the PC scan code of the key. The terminal sends:
//
//   a printable character    the character; UTF-8 is taken back to code page 437,
//                            a character that code page lacks gives no key
//   Enter, Tab, Ctrl+letter  the control code itself (13, 9, 1..26)
//   Backspace                DEL (127), given as 8 like the PC's Backspace
//   Escape                   ESC alone: a key only once EscapeWaitMs have passed
//                            with nothing after it, or when another ESC follows
//   Alt+letter or digit      ESC and the character together
//   arrows                   CSI A..D or SS3 A..D, maybe with modifiers (CSI 1;3A)
//   Home, End                CSI H / CSI F / SS3 H / SS3 F, or CSI 1~ 4~ 7~ 8~
//   Insert, Delete, PgUp/Dn  CSI 2~ 3~ 5~ 6~
//   F1..F12                  SS3 P..S, CSI 11~..15~, 17~..21~, 23~, 24~, and on
//                            the Linux console ESC [ [ A..E for F1..F5
//
// Scan codes: Up 72, Down 80, Left 75, Right 77, Home 71, End 79, PgUp 73,
// PgDn 81, Insert 82, Delete 83, F1..F10 59..68, F11 133, F12 134; Alt with
// Q..P 16..25, A..L 30..38, Z..M 44..50, 1..9 and 0 120..129.
//
// Terminal replies are recognised and kept out of the keys: a device control
// string (ESC P ... ESC \) and an application program command (ESC _ ...
// ESC \) are kept for the caller, a device attributes report (CSI ? ... c)
// and the reports of pixel sizes (CSI 4 ; h ; w t, CSI 6 ; h ; w t) are
// noted. Any other sequence gives no key.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/Keyboard.h"

namespace pixmar::platform {

// How long an ESC waits for the rest of a sequence before it is the Escape key.
inline constexpr std::uint64_t EscapeWaitMs = 25;

inline constexpr std::uint8_t EscapeKey = 27;

class KeyDecoder {
public:
    // Decodes bytes that were read at nowMs (a monotonic clock, in ms).
    // Keys go to `keys` in the order they were typed.
    void feed(std::span<const std::uint8_t> bytes, std::uint64_t nowMs, KeyQueue& keys);

    // Ends a sequence that has waited EscapeWaitMs without its rest: a lone ESC
    // becomes the Escape key, ESC O and ESC P the Alt keys, anything else is
    // dropped. Call it whenever nothing was read.
    void expire(std::uint64_t nowMs, KeyQueue& keys);

    // Milliseconds until expire() would end the sequence under way; empty when
    // none is under way.
    std::optional<std::uint64_t> msUntilExpiry(std::uint64_t nowMs) const;

    // True once a device attributes report has come in.
    bool deviceAttributesSeen() const { return deviceAttributesSeen_; }
    // Whether that report listed attribute n (4: sixel graphics).
    bool hasDeviceAttribute(int n) const;
    // The sizes in pixels that the terminal reported: its text area (CSI 4 ;
    // height ; width t) and one cell (CSI 6 ; height ; width t); 0 when not told.
    struct PixelSize {
        int width = 0;
        int height = 0;
    };
    PixelSize windowPixels() const { return windowPixels_; }
    PixelSize cellPixels() const { return cellPixels_; }
    // The body of the last application program command (ESC _ ... ESC \),
    // where kitty answers its graphics queries ("Gi=31;OK").
    const std::string& lastApplicationString() const { return applicationString_; }
    // The body of the last device control string, without ESC P and ESC \.
    const std::string& lastControlString() const { return controlString_; }

private:
    enum class State {
        Ground,
        Escape,
        Csi,
        LinuxFunction,
        Ss3,
        ControlString,
        ControlStringEscape,
        OtherString,
        Utf8
    };

    void ground(std::uint8_t byte, std::uint64_t nowMs, KeyQueue& keys);
    void afterEscape(std::uint8_t byte, std::uint64_t nowMs, KeyQueue& keys);
    void csi(std::uint8_t byte, KeyQueue& keys);
    void utf8(std::uint8_t byte, std::uint64_t nowMs, KeyQueue& keys);
    void finishCsi(std::uint8_t final, KeyQueue& keys);
    void startSequence(State state, std::uint64_t nowMs);
    void keepString();  // a string has ended: kept if it is one of those told

    State state_ = State::Ground;
    std::uint64_t startedMs_ = 0;
    std::string parameters_;     // CSI parameter and intermediate bytes
    std::string pendingString_;  // a device control string being read
    std::string character_;      // the bytes of a UTF-8 character under way
    bool deviceAttributesSeen_ = false;
    std::string deviceAttributes_;  // the report's parameters after "?"
    PixelSize windowPixels_;
    PixelSize cellPixels_;
    char stringKind_ = 0;  // 'P', '_', ']' or '^': the string under way
    std::string controlString_;
    std::string applicationString_;
};

}  // namespace pixmar::platform
