// The parts of the browser back end that need no browser: the files in
// memory (a whole run on them), the keys of the page's keyboard events, and
// the size a JPEG is asked for from the browser.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backends/web/BrowserDecoders.h"
#include "backends/web/MemoryFiles.h"
#include "backends/web/WebKeys.h"
#include "import/Orientation.h"
#include "platform/PcKeys.h"
#include "run/CommandLine.h"
#include "run/Driver.h"
#include "support/Encoders.h"
#include "support/TestPlatform.h"

namespace pixmar::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty vector, not
// an error, so a wrong path shows up only in the checks that use the result.
Bytes readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take the raw characters; formatted reading would drop the bytes that
    // look like blanks.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// One byte per character, without the closing null of the literal.
Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// One MemoryFiles goes through the whole sequence, so each step relies on what the steps before it
// left open or stored; the order of the calls matters.
TEST(MemoryFiles, ThePictureIsFoundWithoutRegardToCaseAndOutputsAreKeptAndReadBack) {
    MemoryFiles files;
    EXPECT_EQ(files.openExisting("photo.png"), FileError::NotFound);  // nothing handed over yet
    files.setPicture("Photo.PNG", bytesOf("picture"));
    // Only the whole name matches: neither a longer name nor one with a directory in front finds
    // the picture.
    EXPECT_EQ(files.openExisting("photo.png.bmp"), FileError::NotFound);
    EXPECT_EQ(files.openExisting("dir/photo.png"), FileError::NotFound);
    ASSERT_EQ(files.openExisting("photo.png"), FileError::None);
    EXPECT_EQ(files.exactEntry("photo.png"), FileError::NotFound);  // only by case
    EXPECT_EQ(files.exactEntry("Photo.PNG"), FileError::None);
    // "picture" has 7 bytes, at positions 0 to 6: position 2 holds 'c', and 7 is the first one
    // past the end.
    EXPECT_EQ(files.size(), 7u);
    files.seekTo(2);
    EXPECT_EQ(files.readByte(), 'c');
    files.seekTo(7);
    EXPECT_EQ(files.readByte(), 0);  // past the end
    EXPECT_EQ(files.contents().size(), 7u);

    // Writing closes the picture; the output exists once closed.
    EXPECT_EQ(files.checkOutput("photo.gfx"), FileError::None);
    ASSERT_EQ(files.createFile("photo.gfx"), FileError::None);
    // Creating the output has dropped the picture's contents without any call to close it.
    EXPECT_TRUE(files.contents().empty());
    EXPECT_EQ(files.writeBytes(bytesOf("GROB")), FileError::None);
    EXPECT_TRUE(files.outputs().empty());
    EXPECT_EQ(files.closeFile(), FileError::None);
    ASSERT_EQ(files.outputs().size(), 1u);
    EXPECT_EQ(files.outputs()[0].bytes, bytesOf("GROB"));
    // A finished output is opened like the picture, again whatever the case; its size is the 4
    // bytes of "GROB".
    ASSERT_EQ(files.openExisting("PHOTO.GFX"), FileError::None);
    EXPECT_EQ(files.size(), 4u);

    // Written again under the same name: replaced in place; another name follows it.
    files.createFile("photo.gfx");
    files.writeBytes(bytesOf("again"));
    // With no closeFile() in between, this call has to finish photo.gfx itself, or "again" would
    // not be among the outputs below.
    files.createFile("photo.gfx.png");  // closes the first
    files.closeFile();
    // Two entries, not three: the rewritten photo.gfx keeps its place at index 0.
    ASSERT_EQ(files.outputs().size(), 2u);
    EXPECT_EQ(files.outputs()[0].bytes, bytesOf("again"));
    EXPECT_EQ(files.outputs()[1].name, "photo.gfx.png");
    EXPECT_EQ(files.writeBytes(bytesOf("x")), FileError::Other);  // nothing open

    EXPECT_TRUE(files.sameFile("photo.png", "PHOTO.png"));
    EXPECT_FALSE(files.sameFile("photo.png", "photo.gfx"));
}

TEST(MemoryFiles, AWholeRunWritesTheRecordedFileAndItsPicture) {
    testing::TestPlatform t;
    MemoryFiles files;
    files.setPicture("Sample.BMP", readWhole(PIXMAR_SAMPLE));
    // Only the files differ from the test platform: the run reads its picture from memory and
    // leaves its outputs there.
    Platform p{t.platform().video, t.platform().keyboard, t.platform().speaker, files,
               t.platform().messages};
    // The three switches arrive as a single argument, separated by blanks.
    const CommandLine line = commandLineFromArguments({"Sample.BMP", "/c /a /v"});
    EXPECT_EQ(runProgram(p, LevelSet::FourLevels, line), 0);
    ASSERT_EQ(files.outputs().size(), 2u);
    // The output's name is in lower case although the picture was handed over as "Sample.BMP".
    EXPECT_EQ(files.outputs()[0].name, "sample.gfx");
    EXPECT_TRUE(files.outputs()[0].bytes == readWhole(PIXMAR_GOLDEN_DIR "/sample-c-a.gfx"));
    EXPECT_EQ(files.outputs()[1].name, "sample.gfx.png");
    const Bytes& png = files.outputs()[1].bytes;
    // Stops the test before png[1] is read from a file too short; a PNG signature alone takes 8
    // bytes.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
}

// `code` names the key's place and `key` what it types. Without Alt the typed character counts:
// KeyQ typing "a" gives 'a'. With Alt the place counts, so the same key gives 16.
TEST(WebKeys, TheKeysOfTheBrowsersEventsGiveThePcKeyTexts) {
    struct Case {
        const char* code;
        const char* key;
        bool alt, ctrl;
        std::optional<std::uint8_t> text;
    } cases[] = {
        {"Digit1", "1", false, false, '1'},
        {"Digit1", "&", false, false, '&'},  // a French layout: the character typed
        {"KeyQ", "a", false, false, 'a'},
        {"Digit2", "\xC3\xA9", false, false, 130},  // é in the PC set
        {"Escape", "Escape", false, false, 27},
        {"Enter", "Enter", false, false, 13},
        {"NumpadEnter", "Enter", false, false, 13},
        {"Backspace", "Backspace", false, false, 8},
        {"Tab", "Tab", false, false, 9},
        {"ArrowUp", "ArrowUp", false, false, pc::Up},
        {"Numpad8", "ArrowUp", false, false, pc::Up},  // Num Lock off
        {"PageDown", "PageDown", false, false, pc::PageDown},
        {"Delete", "Delete", false, false, pc::Delete},
        {"F1", "F1", false, false, pc::F1},
        {"F10", "F10", false, false, pc::F10},
        {"F12", "F12", false, false, pc::F12},
        {"KeyN", "n", true, false, 49},     // Alt+N by the key's place
        {"KeyQ", "a", true, false, 16},     // Alt with the key where Q is on a PC
        {"Digit0", "0", true, false, 129},  // Alt+0
        {"KeyC", "c", false, true, std::nullopt},
        {"Comma", ",", true, false, std::nullopt},
        {"ShiftLeft", "Shift", false, false, std::nullopt},
        {"F13", "F13", false, false, std::nullopt},
        {"KeyE", "\xE2\x82\xAC", false, false, std::nullopt},  // € is not in the PC set
        {"Unidentified", "ab", false, false, std::nullopt},
    };
    // The optionals are compared whole: nullopt expects that the event gives no key text at all.
    for (const Case& c : cases)
        EXPECT_EQ(keyTextForBrowserKey(c.code, c.key, c.alt, c.ctrl), c.text)
            << c.code << " " << c.key;
}

// The reduced size is the smallest number of eighths that still covers the picture fitted into the
// raster. With the axes swapped, the fit is made for the turned picture but the size is given as
// stored: 240 x 320 gives 210 x 280. A picture smaller than its fit keeps its size, and 4000 x
// 3000 stops at 1/8, 500 x 375, though its fit is only 132 x 99.
TEST(BrowserDecoders, AJpegIsAskedForAtTheLibraryDecodersReducedSize) {
    struct Case {
        int width, height;
        imports::RasterSize raster;
        bool axesSwapped;
        imports::RasterSize reduced;
    } cases[] = {
        // Fitted 132 x 99: 1/8 gives 250 x 188.
        {2000, 1500, {154, 99}, false, {250, 188}},
        // Fitted 264 x 198 needs 7/8: 280 x 210 (6/8 would give 240 columns).
        {320, 240, {318, 198}, false, {280, 210}},
        {240, 320, {318, 198}, true, {210, 280}},
        {100, 60, {318, 198}, false, {100, 60}},
        {4000, 3000, {154, 99}, false, {500, 375}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jpegReducedSize(c.width, c.height, c.raster, c.axesSwapped), c.reduced)
            << c.width << "x" << c.height;
}

// 37 and 21 differ and neither is a multiple of 8, so swapped sides or a size rounded to whole
// blocks would fail.
TEST(BrowserDecoders, TheFrameSizeIsReadFromTheJpegHeader) {
    const testing::ColourPicture picture{
        37, 21, [](int x, int y) {
            return testing::Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9};
        }};
    // The two kinds of JPEG mark their frame header differently, FF C0 for baseline and FF C2 for
    // progressive.
    for (bool progressive : {false, true}) {
        const Bytes file = testing::encodeJpeg(picture, {.progressive = progressive});
        EXPECT_EQ(jpegFrameSize(file), (imports::RasterSize{37, 21}));
        // Cut before the frame header ends: no size.
        std::size_t sof = 2;
        // Starts after the two bytes of the start marker and stops on the FF of the frame marker.
        while (sof + 1 < file.size() &&
               !(file[sof] == 0xFF && (file[sof + 1] == 0xC0 || file[sof + 1] == 0xC2)))
            ++sof;
        // Seven bytes hold the marker (2), the length (2), the precision (1) and the height (2):
        // the cut falls just before the width.
        EXPECT_EQ(jpegFrameSize(std::span(file).first(sof + 7)), std::nullopt);
    }
    EXPECT_EQ(jpegFrameSize(bytesOf("\xFF\xD8\xFF\xDA")), std::nullopt);  // a scan first
    EXPECT_EQ(jpegFrameSize(bytesOf("GIF89a")), std::nullopt);
}

// Six different values in a 3 x 2 picture make a wrong turn or mirroring visible.
TEST(BrowserDecoders, TheTurnBackUndoesEachOrientation) {
    imports::GreyPicture stored;
    stored.width = 3;
    stored.height = 2;
    stored.grey = {1, 2, 3, 4, 5, 6};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        // Orientations 5 to 8 swap the sides, so this picture is then 2 x 3. Quarter turns 6 and 8
        // undo each other; the other orientations undo themselves.
        const imports::GreyPicture upright = imports::orientPicture(stored, orientation);
        const imports::GreyPicture back =
            imports::orientPicture(upright, inverseOrientation(orientation));
        EXPECT_EQ(back.width, 3) << orientation;
        EXPECT_EQ(back.grey, stored.grey) << orientation;
    }
}

}  // namespace
}  // namespace pixmar::platform
