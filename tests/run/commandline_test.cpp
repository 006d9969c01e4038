// The command tail and the picture name.
#include <gtest/gtest.h>

#include "run/CommandLine.h"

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

}  // namespace
}  // namespace pixmar
