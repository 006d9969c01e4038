// The command line: the picture name, the option text and the option search.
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

TEST(PictureName, IsTheFirstWordWhole) {
    struct Case {
        std::string raw;
        std::string name;
    } cases[] = {
        {"", ""},
        {"      ", ""},
        {" Photo /2 /P", "photo"},
        {"  photo", "photo"},
        {" /2 photo", "/2"},
        {" photo\t/4", "photo\t/4"},
        {" pics/Photo.BMP /c", "pics/photo.bmp"},
        // However long: neither cut at 79 nor lost past the 80th character.
        {" " + std::string(85, 'A'), std::string(85, 'a')},
        {" " + std::string(200, 'a') + " /c", std::string(200, 'a')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandLineFromText(c.raw).pictureName, c.name) << '"' << c.raw << '"';
}

TEST(PictureName, IsTheFirstArgumentWholeBlanksIncluded) {
    struct Case {
        std::vector<std::string> arguments;
        std::string name;
        std::string tail;
    } cases[] = {
        {{}, "", " "},
        {{"      "}, "", " "},
        {{"My Pic", "/C", "/a"}, "my pic", "/c /a "},  // not the picture "my"
        {{"  photo  ", "/2"}, "photo", "/2 "},         // blanks around it go
        {{"", " ", "photo", "/p"}, "photo", "/p "},    // blank arguments before it too
        {{"/2", "photo"}, "/2", "photo "},
        {{"photo\t/4"}, "photo\t/4", " "},
        {{"photo /c"}, "photo /c", " "},  // one argument: a name with a blank
        {{std::string(200, 'N'), "/c"}, std::string(200, 'n'), "/c "},
        // The 80-character window of the options begins after the name.
        {{"photo", std::string(78, 'x'), "/p"}, "photo", std::string(78, 'x') + " /"},
    };
    for (const auto& c : cases) {
        CommandLine line = commandLineFromArguments(c.arguments);
        EXPECT_EQ(line.pictureName, c.name);
        EXPECT_EQ(line.tail.text, c.tail) << c.name;
    }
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
        EXPECT_EQ(hasOption(commandLineFromText(c.raw).tail, c.option), c.present)
            << c.raw << " ? " << c.option;
}

TEST(HasOption, NeverSearchesThePictureName) {
    // Paths hold "/", so the name would otherwise switch options on.
    CommandTail tail = commandLineFromText(" pics/photo /c").tail;
    EXPECT_FALSE(hasOption(tail, "/p"));
    EXPECT_TRUE(hasOption(tail, "/c"));
    EXPECT_FALSE(hasOption(commandLineFromText(" /2 photo").tail, "/2"));
    EXPECT_FALSE(hasOption(commandLineFromArguments({"my /p", "/c"}).tail, "/p"));
    // The 80 characters after the name are searched, however long the name:
    // an option cut by that limit is absent.
    for (std::size_t length : {5, 72, 200}) {
        std::string raw = " " + std::string(length, 'p') + " " + std::string(77, ' ') + "/ab";
        EXPECT_TRUE(hasOption(commandLineFromText(raw).tail, "/a")) << length;
        EXPECT_FALSE(hasOption(commandLineFromText(raw + "c").tail, "/abc")) << length;
    }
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
        Options o = readOptions(commandLineFromText(c.raw).tail);
        EXPECT_EQ(o.sizeScheme, c.scheme) << c.raw;
        EXPECT_EQ(o.thresholdOffset, c.offset) << c.raw;
        EXPECT_EQ(o.thresholds, c.levels) << c.raw;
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
