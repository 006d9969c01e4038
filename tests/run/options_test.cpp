// The option search and the options a tail gives.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pixmar
