// The option search and the options a tail gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/RunContext.h"
#include "run/CommandLine.h"
#include "run/Options.h"

namespace pixmar {
namespace {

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
    } cases[] = {
        {" p", 3, 0, false},
        {" p /1", 1, 0, false},
        {" p /4 /1", 4, 0, false},
        {" p /1 /4", 4, 0, false},
        {" p /3 /2", 3, 0, false},
        {" p /5", 5, 0, false},
        {" p /5 /4", 5, 0, false},  // the whole screen beats "/4" too
        {" p /1 /4 /5 /2", 5, 0, false},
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

TEST(WordsWithoutOption, AreTheWordsInWhichTheSearchFindsNoOption) {
    // With the blank behind the name, 79 blanks and "/v" run one past the
    // 80 characters of the option text.
    const std::string filler(80, ' ');
    struct Case {
        std::string raw;
        std::vector<std::string> words;
    } cases[] = {
        {" photo /c /a /p", {}},
        {" photo", {}},
        {" photo -c -a", {"-c", "-a"}},
        {" photo  /Z   extra ", {"/z", "extra"}},  // the tail is lower-cased
        {" photo /z /c", {"/z"}},
        {" photo /d /F -d f", {"-d", "f"}},
        // Words that hold an option among other characters switch it on.
        {" photo /cz /a-5 x/p /2x", {}},
        // The search does not see "/1" in "//1", so that word does nothing.
        {" photo //1 /", {"//1", "/"}},
        // "/a/a-3" holds "/a": it does something, if not all it seems to.
        {" photo /a/a-3", {}},
        // The name is not searched: here it is "/2", and "photo" is a stray word.
        {" /2 photo", {"photo"}},
        {" photo\t/4 -x", {"-x"}},  // a tab belongs to the name
        // What lies past the 80th character is never seen: "/v" is cut to "/".
        {" photo" + filler + "/v", {"/"}},
        {" photo" + filler + "/c", {"/"}},
        {" photo" + std::string(79, ' ') + "/c", {}},
        // However long the name, the option text is the one after it.
        {" " + std::string(200, 'p') + " -c /c", {"-c"}},
    };
    for (const auto& c : cases) {
        const CommandTail tail = commandLineFromText(c.raw).tail;
        std::vector<std::string> words;
        for (const TailWord& w : wordsWithoutOption(tail))
            words.push_back(tail.text.substr(w.position, w.length));
        EXPECT_EQ(words, c.words) << '"' << c.raw << '"';
    }
}

TEST(WordsWithoutOption, EveryListedOptionTextChangesTheRun) {
    // A text in the list that readOptions no longer asks about would pass
    // silently for an option: each one alone must change the answers.
    for (std::string_view option : OptionTexts) {
        // "/3" is the default size, which it overrides only after "/2".
        const std::string before = option == "/3" ? " photo /2" : " photo";
        const CommandTail tail = commandLineFromText(before + " " + std::string(option)).tail;
        EXPECT_TRUE(wordsWithoutOption(tail).empty()) << option;
        EXPECT_NE(readOptions(tail), readOptions(commandLineFromText(before).tail)) << option;
    }
}

// "/i" brings the grey levels of "/c", not the level mode of "/a".
TEST(Options, InverseBringsGreyLevels) {
    struct Case {
        const char* raw;
        bool inverse, grey, levels;
    } cases[] = {
        {" p /i", true, true, false},
        {" p /I /a", true, true, true},
        {" p /c", false, true, false},
        {" p //i", false, false, false},
    };
    for (const auto& c : cases) {
        const Options o = readOptions(commandLineFromText(c.raw).tail);
        EXPECT_EQ(o.inverse, c.inverse) << c.raw;
        EXPECT_EQ(o.paletteGrey, c.grey) << c.raw;
        EXPECT_EQ(o.thresholds, c.levels) << c.raw;
    }
}

TEST(Options, FitIsFoundLikeEveryOtherOption) {
    struct Case {
        const char* raw;
        bool fit;
    } cases[] = {
        {" p /f", true},   {" p /F", true}, {" p /c/f", true}, {" p /2 /fit", true}, {" p", false},
        {" p //f", false}, {" p f", false}, {" /f", false},  // the picture's name, not an option
    };
    for (const auto& c : cases)
        EXPECT_EQ(readOptions(commandLineFromText(c.raw).tail).fit, c.fit) << c.raw;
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
        Options o = readOptions(commandLineFromText(c.raw).tail);
        EXPECT_EQ(o.dither, c.dither) << c.raw;
        EXPECT_EQ(o.paletteGrey, c.grey) << c.raw;
        EXPECT_EQ(o.thresholds, c.levels) << c.raw;
        EXPECT_EQ(o.thresholdOffset, c.offset) << c.raw;
    }
}

}  // namespace
}  // namespace pixmar
