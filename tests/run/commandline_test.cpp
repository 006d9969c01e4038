// The command tail, the picture name and the option search.
#include <gtest/gtest.h>

#include "base/RunContext.h"
#include "preview/CanvasSetup.h"
#include "preview/LevelMapping.h"
#include "run/CommandLine.h"
#include "run/Options.h"

namespace pixmar {
namespace {

TEST(CommandTail, IsCutLowerCasedTrimmedAndClosedByOneBlank) {
    struct Case {
        const char* raw;
        const char* tail;
    } cases[] = {
        {"", " "},
        {" ", " "},
        {"      ", " "},
        {" Photo /2 /P", "photo /2 /p "},
        {"  photo", "photo "},
        {" \xC9T\xC9 /A", "\xC9t\xC9 /a "},  // only A to Z change case
        {" photo\t/4", "photo\t/4 "},        // a tab is an ordinary character
    };
    for (const auto& c : cases)
        EXPECT_EQ(normaliseCommandTail(c.raw).text, c.tail) << '"' << c.raw << '"';

    // The first 80 characters are kept, the leading blank among them; what
    // follows is never seen.
    EXPECT_EQ(normaliseCommandTail(" " + std::string(79, 'x') + "/p").text,
              std::string(79, 'x') + " ");
    // A tail stored without its leading blank can fill all 80: nothing is appended.
    EXPECT_EQ(normaliseCommandTail(std::string(80, 'x') + "/p").text, std::string(80, 'x'));
    // The cut comes before the leading blanks go: a tail of 81 blanks and a word is all blanks.
    EXPECT_EQ(normaliseCommandTail(std::string(81, ' ') + "photo").text, " ");
}

TEST(PictureName, IsTheFirstWord) {
    struct Case {
        const char* raw;
        const char* name;
    } cases[] = {
        {"", ""},
        {"      ", ""},
        {" Photo /2 /P", "photo"},
        {"  photo", "photo"},
        {" /2 photo", "/2"},
        {" photo\t/4", "photo\t/4"},
        {" pics/Photo.BMP /c", "pics/photo.bmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictureNameOf(normaliseCommandTail(c.raw)), c.name) << '"' << c.raw << '"';

    // 80 characters without a blank: no name, the banner (a tail stored
    // without its leading blank); so with a first blank after the 80th.
    EXPECT_EQ(pictureNameOf(normaliseCommandTail(std::string(85, 'a'))), "");
    EXPECT_EQ(pictureNameOf(normaliseCommandTail(std::string(80, 'a') + " /c")), "");
    // 79 characters and the appended blank make a name of 79.
    EXPECT_EQ(pictureNameOf(normaliseCommandTail(" " + std::string(79, 'a'))).size(), 79u);
}

TEST(HasOption, FollowsTheOneForwardPassRule) {
    struct Case {
        const char* raw;
        const char* option;
        bool present;
    } cases[] = {
        {" photo /2 /P", "/2", true},     {" photo /2 /P", "/p", true},
        {" photo //1", "/1", false},  // the second slash is not compared with "/" again
        {" photo /a/a-3", "/a", true},    {" photo /a/a-3", "/a-3", false},
        {" photo /a /a-3", "/a-3", true}, {" photo /a-1", "/a", true},
        {" photo /a-1", "/a-1", true},    {" photo /a-1", "/a1", false},
        {" photo /a-1", "/1", false},     {" photo /a-3", "/a3", false},
        {" photo /abc", "/a", true},  // found inside a longer word
        {" photo /c/a", "/a", true},  // no separator needed
        {" photo\t/4", "/4", false},  // the tab is part of the name
        {" photo x\t/4", "/4", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasOption(normaliseCommandTail(c.raw), c.option), c.present)
            << c.raw << " ? " << c.option;
}

TEST(HasOption, NeverSearchesThePictureName) {
    // Paths hold "/", so the name would otherwise switch options on.
    CommandTail tail = normaliseCommandTail(" pics/photo /c");
    EXPECT_FALSE(hasOption(tail, "/p"));
    EXPECT_TRUE(hasOption(tail, "/c"));
    EXPECT_FALSE(hasOption(normaliseCommandTail(" /2 photo"), "/2"));
    // An option cut by the 80-character limit is absent.
    std::string raw = " photo" + std::string(72, ' ') + "/ab";
    EXPECT_TRUE(hasOption(normaliseCommandTail(raw), "/a"));
    EXPECT_FALSE(hasOption(normaliseCommandTail(raw + "c"), "/abc"));
}

TEST(Options, SizeSchemeAndOffsetsTakeTheLastInTheirOrder) {
    struct Case {
        const char* raw;
        int scheme;
        std::int16_t offset;
        bool levels;
    } cases
        [] =
            {
                {" p", 3, 0, false},
                {" p /1", 1, 0, false},
                {" p /4 /1", 4, 0, false},
                {" p /1 /4", 4, 0, false},
                {" p /3 /2", 3, 0, false},
                {" p /a", 3, 0, true},
                {" p /a-3", 3, -90, true},  // every offset option brings "/a" with it
                {" p /a-2", 3, -70, true},
                {" p /a-1", 3, -50, true},
                {" p /a0", 3, -30, true},
                {" p /a1", 3, -20, true},
                {" p /a2", 3, -10, true},
                {" p /a3", 3, 10, true},
                {" p /a4", 3, 20, true},
                {" p /a4 /a-3", 3, 20, true},  // the later row of the table wins, not the later word
                {" p /a-3 /a4", 3, 20, true},
            };
    for (const auto& c : cases) {
        Options o = readOptions(normaliseCommandTail(c.raw));
        EXPECT_EQ(o.sizeScheme, c.scheme) << c.raw;
        EXPECT_EQ(o.thresholdOffset, c.offset) << c.raw;
        EXPECT_EQ(o.thresholds, c.levels) << c.raw;
    }
}

// "/d" brings the grey levels of "/c" and the level mode of "/a" (and with it
// the level colours from the start); the offsets still come from their options.
TEST(Options, DitherBringsGreyLevelsAndLevelMode) {
    struct Case {
        const char* raw;
        bool dither, grey, levels;
        std::int16_t offset;
    } cases[] = {
        {" p /d", true, true, true, 0},
        {" p /d /c /a", true, true, true, 0},
        {" p /D", true, true, true, 0},
        {" p /d/a-3", true, true, true, -90},  // no separator needed
        {" p /a4/d", true, true, true, 20},
        {" p /c /a", false, true, true, 0},
        {" p /c", false, true, false, 0},
        {" p //d", false, false, false, 0},       // the one forward pass misses it
        {" /d/photo /c", false, true, false, 0},  // the name is not searched
        {" p d", false, false, false, 0},
    };
    for (const auto& c : cases) {
        Options o = readOptions(normaliseCommandTail(c.raw));
        EXPECT_EQ(o.dither, c.dither) << c.raw;
        EXPECT_EQ(o.paletteGrey, c.grey) << c.raw;
        EXPECT_EQ(o.thresholds, c.levels) << c.raw;
        EXPECT_EQ(o.thresholdOffset, c.offset) << c.raw;
    }
}

TEST(SizeScheme, StepsFollowFromTheTargetRaster) {
    struct Case {
        int scheme;
        std::int16_t columnStep, rowStep, lastSampleRow, grobWidth;
    } cases[] = {
        {1, 4, 3, 196, 77},   // 320 / 131 + 2, 200 / 64
        {2, 2, 3, 196, 154},  // 320 / 131, 200 / 64
        {3, 2, 2, 197, 154},  // 200 / 94
        {4, 1, 1, 198, 318},  // 320 / 131 - 1, 200 / 134
    };
    for (const auto& c : cases) {
        SizeScheme s = chooseSizeScheme(c.scheme);
        EXPECT_EQ(s.columnStep, c.columnStep) << c.scheme;
        EXPECT_EQ(s.rowStep, c.rowStep) << c.scheme;
        EXPECT_EQ(s.lastSampleRow, c.lastSampleRow) << c.scheme;
        EXPECT_EQ(s.grobWidth, c.grobWidth) << c.scheme;
    }
}

}  // namespace
}  // namespace pixmar
