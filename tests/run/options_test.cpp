// The option search and the options a tail gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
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

TEST(WordsWithoutOption, AreTheWordsInWhichTheSearchFindsNoOption) {
    const std::string filler(73, ' ');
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
        {" photo" + std::string(72, ' ') + "/c", {}},
    };
    for (const auto& c : cases) {
        const CommandTail tail = normaliseCommandTail(c.raw);
        std::vector<std::string> words;
        for (const TailWord& w : wordsWithoutOption(tail))
            words.push_back(tail.text.substr(w.position, w.length));
        EXPECT_EQ(words, c.words) << '"' << c.raw << '"';
    }
}

TEST(WordsWithoutOption, EveryListedOptionTextChangesTheRun) {
    // A text in the list that readOptions no longer asks about would pass
    // silently for an option: each one alone must change the answers.
    // Texts of the list that readOptions's answers do not record; a text
    // that comes to change them no longer belongs here.
    const std::set<std::string_view> answeredElsewhere = {"/d", "/f"};
    for (std::string_view option : OptionTexts) {
        // "/3" is the default size, which it overrides only after "/2".
        const std::string before = option == "/3" ? " photo /2" : " photo";
        const CommandTail tail = normaliseCommandTail(before + " " + std::string(option));
        EXPECT_TRUE(wordsWithoutOption(tail).empty()) << option;
        EXPECT_EQ(readOptions(tail) != readOptions(normaliseCommandTail(before)),
                  !answeredElsewhere.contains(option))
            << option << (answeredElsewhere.contains(option) ? " is now read by readOptions" : "");
    }
    for (std::string_view option : answeredElsewhere)
        EXPECT_NE(std::ranges::find(OptionTexts, option), OptionTexts.end()) << option;
}

}  // namespace
}  // namespace pixmar
