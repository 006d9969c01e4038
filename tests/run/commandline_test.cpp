// The command line: the picture name and the option text.
#include <gtest/gtest.h>

#include <algorithm>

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

// After the first argument, those that name an existing file (here: those
// in `files`) are more pictures, left out of the options' text; a word that
// is one option's text stays an option even where such a file exists.
TEST(MorePictures, ArgumentsThatNameFilesAreNotOptions) {
    const std::vector<std::string> files = {"B.PNG", "scans/d.png", "/c", "/A-2", "/cd", ""};
    auto exists = [&](std::string_view name) {
        return std::find(files.begin(), files.end(), name) != files.end();
    };
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> more;
        std::string tail;
        std::string typed;
    } cases[] = {
        {{"a.png", "B.PNG", "/c"}, {"B.PNG"}, "/c ", "/c"},              // as typed
        {{"a.png", "scans/d.png", "/a"}, {"scans/d.png"}, "/a ", "/a"},  // no "/d"
        {{"a.png", "/c", "/A-2", "/cd"}, {"/cd"}, "/c /a-2 ", "/c /A-2"},
        {{"a.png", "absente.png", "/c"}, {}, "absente.png /c ", "absente.png /c"},
        {{"a.png", "", "/c"}, {}, "/c ", " /c"},  // an empty argument names nothing
        {{"B.PNG", "B.PNG"}, {"B.PNG"}, " ", ""},
        // Options typed first: nothing after them is a picture.
        {{"/c", "B.PNG", "/a"}, {}, "b.png /a ", "B.PNG /a"},  // the first is the picture, whole
    };
    for (const auto& c : cases) {
        CommandLine line = commandLineFromArguments(c.arguments, exists);
        EXPECT_EQ(line.morePictures, c.more) << c.typed;
        EXPECT_EQ(line.tail.text, c.tail) << c.typed;
        EXPECT_EQ(line.typedTail, c.typed);
    }
    // Without the question every argument after the first is option text.
    EXPECT_TRUE(commandLineFromArguments({"a.png", "B.PNG"}).morePictures.empty());
}

}  // namespace
}  // namespace pixmar
