/*
 * Feeds byte strings to a decoder and compares the key numbers left in a queue with the expected
 * ones. Most tests take the same path: bytes go in with a time, expire settles what is still open,
 * and the queue is emptied into a vector. Times are plain numbers handed to the decoder, so the
 * edge of the Escape wait is tested without sleeping. Terminal replies are read back through the
 * decoder's own accessors, and the queue must hold no trace of them.
 */
#include "backends/terminal/TerminalKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pixmar::platform::EscapeWaitMs;
using pixmar::platform::KeyDecoder;
using pixmar::platform::KeyQueue;

// Stops at the first pop that yields no key, so the queue is empty afterwards and a test can go on
// using it.
std::vector<int> drain(KeyQueue& queue) {
    std::vector<int> keys;
    while (auto key = queue.pop()) keys.push_back(*key);
    return keys;
}

// The length comes from the string_view, so a plain literal passed here ends at its first zero
// byte.
void feed(KeyDecoder& decoder, std::string_view bytes, std::uint64_t nowMs, KeyQueue& queue) {
    decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                 nowMs, queue);
}

// Bytes that arrive in one read, then nothing for longer than the Escape wait.
std::vector<int> keysOf(std::string_view bytes) {
    KeyDecoder decoder;
    KeyQueue queue;
    feed(decoder, bytes, 1000, queue);
    // This is the earliest time at which the wait counts as over. Without this call a lone ESC
    // would stay pending and give no 27.
    decoder.expire(1000 + EscapeWaitMs, queue);
    return drain(queue);
}

// The numbers mix character codes and scan codes, so one number can stand for two keys: 133 is
// both a with grave and F11, 120 both the letter x and Alt+1. An empty list means that the bytes
// must give no key at all.
struct KeyCase {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
};

// Some literals are split in two because a hex escape takes in every hex digit after it: ESC
// followed by a, or by 1, would otherwise be read as one longer escape. Letters such as n or q
// need no split.
const KeyCase KeyCases[] = {
    // Characters and control codes are their own key texts.
    {"a letter", "a", {'a'}},
    {"Enter", "\r", {13}},
    {"Tab", "\t", {9}},
    {"Ctrl+A", "\x01", {1}},
    {"Backspace (DEL) as the PC's 8", "\x7f", {8}},
    {"several keys in one read", "12x", {'1', '2', 'x'}},
    // UTF-8 back to code page 437: e acute is 130, a with grave 133.
    {"e acute", "\xC3\xA9", {130}},
    {"a grave then a",
     "\xC3\xA0"
     "a",
     {133, 'a'}},
    {"a character the code page lacks (euro sign)", "\xE2\x82\xAC", {}},
    {"a stray continuation byte", "\xA9z", {'z'}},
    {"a character cut short by another", "\xC3z", {'z'}},
    // Escape.
    {"a lone Escape, after the wait", "\x1b", {27}},
    {"Escape pressed twice", "\x1b\x1b", {27, 27}},
    // Alt with a letter or digit: the scan code.
    {"Alt+N", "\x1bn", {49}},
    {"Alt+Shift+N", "\x1bN", {49}},
    {"Alt+Q, first of its row", "\x1bq", {16}},
    {"Alt+P, last of its row", "\x1bp", {25}},
    {"Alt+A",
     "\x1b"
     "a",
     {30}},
    {"Alt+L", "\x1bl", {38}},
    {"Alt+Z", "\x1bz", {44}},
    {"Alt+M", "\x1bm", {50}},
    {"Alt+1",
     "\x1b"
     "1",
     {120}},
    {"Alt+9",
     "\x1b"
     "9",
     {128}},
    {"Alt+0",
     "\x1b"
     "0",
     {129}},
    {"Alt+O alone (ESC O, then nothing)", "\x1bO", {24}},
    {"Alt+Shift+P alone (ESC P, then nothing)", "\x1bP", {25}},
    {"Alt with punctuation has no key text", "\x1b.", {}},
    // Arrows, in both forms and with modifiers.
    {"Up", "\x1b[A", {72}},
    {"Down (SS3)", "\x1bOB", {80}},
    {"Right", "\x1b[C", {77}},
    {"Left (SS3)", "\x1bOD", {75}},
    {"Ctrl+Up", "\x1b[1;5A", {72}},
    {"Up then a letter in the same read", "\x1b[Ax", {72, 'x'}},
    // Editing keys.
    {"Home", "\x1b[H", {71}},
    {"Home (SS3)", "\x1bOH", {71}},
    {"Home (1~)", "\x1b[1~", {71}},
    {"Home (rxvt 7~)", "\x1b[7~", {71}},
    {"End", "\x1b[F", {79}},
    {"End (4~)", "\x1b[4~", {79}},
    {"Insert", "\x1b[2~", {82}},
    {"Delete", "\x1b[3~", {83}},
    {"Page Up", "\x1b[5~", {73}},
    {"Page Down", "\x1b[6~", {81}},
    {"Shift+Delete", "\x1b[3;2~", {83}},
    // Function keys.
    {"F1 (SS3)", "\x1bOP", {59}},
    {"F4 (SS3)", "\x1bOS", {62}},
    {"Shift+F1", "\x1b[1;2P", {59}},
    {"F1 (11~)", "\x1b[11~", {59}},
    {"F5", "\x1b[15~", {63}},
    {"F6", "\x1b[17~", {64}},
    {"F10", "\x1b[21~", {68}},
    {"F11", "\x1b[23~", {133}},
    {"F12", "\x1b[24~", {134}},
    {"F1 on the Linux console", "\x1b[[A", {59}},
    {"F5 on the Linux console", "\x1b[[E", {63}},
    // Sequences that are no key.
    {"an unknown tilde key", "\x1b[99~", {}},
    {"a number too long for a key", "\x1b[123456789~", {}},
    {"Shift+Tab", "\x1b[Z", {}},
    {"a mouse report", "\x1b[<0;10;5M", {}},
    {"ESC [ alone", "\x1b[", {}},
    {"a control code inside a sequence ends it", "\x1b[1\x03x", {'x'}},
    // Terminal replies never turn into keys.
    {"a colour reply", "\x1bP1$r48:2::1:2:3m\x1b\\", {}},
    {"a reply then a key", "\x1bP0$r\x1b\\q", {'q'}},
    {"device attributes", "\x1b[?62;22c", {}},
    {"an operating system command ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07k", {'k'}},
};

// Each row gets a new decoder and queue from keysOf, so an unfinished sequence in one row can't
// spill into the next.
TEST(KeyDecoderTest, ByteSequencesGiveTheirKeyTexts) {
    for (const KeyCase& c : KeyCases) EXPECT_EQ(keysOf(c.bytes), c.keys) << c.what;
}

// No expire here: a reply must be available as soon as its last byte is fed. The string kept is
// what stands between ESC P and ESC \, without either of them.
TEST(KeyDecoderTest, RepliesAreKeptForTheCaller) {
    KeyDecoder decoder;
    KeyQueue queue;
    EXPECT_FALSE(decoder.deviceAttributesSeen());
    feed(decoder, "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?64;1;9c", 0, queue);
    EXPECT_EQ(decoder.lastControlString(), "1$r0;48:2::1:2:3m");
    EXPECT_TRUE(decoder.deviceAttributesSeen());
    EXPECT_TRUE(queue.empty());
}

// A sequence split over reads, with the times of the reads.
struct TimedCase {
    const char* what;
    // Bytes of each read and its time in milliseconds, in rising order.
    std::vector<std::pair<std::string, std::uint64_t>> reads;
    std::uint64_t expireAtMs;  // expire() once, after the reads
    std::vector<int> keys;
};

// The first two rows fix the boundary: n at EscapeWaitMs - 1 still joins the ESC as Alt+N, at
// EscapeWaitMs it is a key of its own. In the second row feed itself has to settle the overdue
// Escape before it takes the n, since expire runs only after all reads.
const TimedCase TimedCases[] = {
    {"ESC then n within the wait: Alt+N",
     {{"\x1b", 0}, {"n", EscapeWaitMs - 1}},
     EscapeWaitMs - 1,
     {49}},
    {"ESC then n after the wait: Escape, then n",
     {{"\x1b", 0}, {"n", EscapeWaitMs}},
     EscapeWaitMs,
     {27, 'n'}},
    {"a lone ESC just before the wait is over: nothing yet", {{"\x1b", 0}}, EscapeWaitMs - 1, {}},
    {"a lone ESC when the wait is over: Escape", {{"\x1b", 0}}, EscapeWaitMs, {27}},
    {"CSI split over two reads", {{"\x1b[", 0}, {"B", 5}}, 5, {80}},
    {"a reply split over reads far apart", {{"\x1bP1$r4", 0}, {"8;2;1;2;3m\x1b\\", 200}}, 400, {}},
    {"UTF-8 split over two reads", {{"\xC3", 0}, {"\xA9", 3}}, 3, {130}},
};

TEST(KeyDecoderTest, TheEscapeWaitTellsEscapeFromSequences) {
    for (const TimedCase& c : TimedCases) {
        // Made once per case and kept across its reads, as the half sequence from one read lives
        // in the decoder until the next.
        KeyDecoder decoder;
        KeyQueue queue;
        for (const auto& [bytes, atMs] : c.reads) feed(decoder, bytes, atMs, queue);
        decoder.expire(c.expireAtMs, queue);
        EXPECT_EQ(drain(queue), c.keys) << c.what;
    }
}

TEST(KeyDecoderTest, TheWaitLeftIsKnownForABlockingRead) {
    KeyDecoder decoder;
    KeyQueue queue;
    // No value means that nothing is pending, so a reader has no deadline to keep.
    EXPECT_FALSE(decoder.msUntilExpiry(0).has_value());
    feed(decoder, "\x1b", 100, queue);
    EXPECT_EQ(decoder.msUntilExpiry(110), EscapeWaitMs - 10);
    // Five milliseconds past the deadline the answer stays at 0 and doesn't wrap below it.
    EXPECT_EQ(decoder.msUntilExpiry(100 + EscapeWaitMs + 5), 0u);
    decoder.expire(100 + EscapeWaitMs, queue);
    EXPECT_FALSE(decoder.msUntilExpiry(200).has_value());
}

}  // namespace

namespace {

// The replies that tell what a terminal can draw: kitty's graphics answer,
// the sizes in pixels, the device attributes (4: sixel). None is a key, and
// a key typed among them is kept.
TEST(KeyDecoderTest, GraphicsRepliesAreNotedAndGiveNoKey) {
    KeyDecoder decoder;
    KeyQueue queue;
    feed(decoder,
         "\x1b_Gi=31;OK\x1b\\"
         "1\x1b[4;600;800t\x1b[6;20;10t\x1b[?63;1;2;4;22c",
         1000, queue);
    decoder.expire(1000 + EscapeWaitMs, queue);
    EXPECT_EQ(drain(queue), std::vector<int>{'1'});
    EXPECT_EQ(decoder.lastApplicationString(), "Gi=31;OK");
    // The report gives the height before the width: 4;600;800 is 800 wide and 600 high, and
    // 6;20;10 is a cell 10 wide and 20 high.
    EXPECT_EQ(decoder.windowPixels().width, 800);
    EXPECT_EQ(decoder.windowPixels().height, 600);
    EXPECT_EQ(decoder.cellPixels().width, 10);
    EXPECT_EQ(decoder.cellPixels().height, 20);
    EXPECT_TRUE(decoder.hasDeviceAttribute(4));
    EXPECT_TRUE(decoder.hasDeviceAttribute(22));
    // Attributes are matched as whole numbers: the reply holds 63, which must count neither as 6
    // nor as 3.
    EXPECT_FALSE(decoder.hasDeviceAttribute(6));
    EXPECT_FALSE(decoder.hasDeviceAttribute(3));

    // A terminal without sixel; a report of another kind is not a size.
    KeyDecoder plain;
    // The leading 8 is neither 4 nor 6, so both sizes stay at 0. The queue is the one drained
    // above, so any key found in it at the end would come from this decoder.
    feed(plain, "\x1b[8;24;80t\x1b[?1;2c", 1000, queue);
    EXPECT_TRUE(plain.deviceAttributesSeen());
    EXPECT_FALSE(plain.hasDeviceAttribute(4));
    EXPECT_EQ(plain.cellPixels().width, 0);
    EXPECT_EQ(plain.windowPixels().width, 0);
    EXPECT_TRUE(plain.lastApplicationString().empty());
    EXPECT_TRUE(drain(queue).empty());
}

}  // namespace
