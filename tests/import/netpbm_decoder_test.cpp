// The netpbm decoder: every kind from P1 to P7, plain and raw, and the files
// it refuses.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "import/NetpbmDecoder.h"
#include "import/PictureFormat.h"
#include "support/DecodePrinting.h"

namespace pixmar::imports {
namespace {

// Copies by the string's length, so zero bytes inside raw samples survive. For the same reason the
// cases build strings containing \x00 with an explicit length; a bare literal would end at the
// first zero.
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// "X" black, "." white.
std::vector<std::uint8_t> blackWhite(std::string_view pixels) {
    // Gives one grey per character, so the text must hold width * height of them. The P4 case
    // joins two literals of ten for its two rows.
    std::vector<std::uint8_t> greys;
    for (char c : pixels) greys.push_back(c == 'X' ? 0 : 255);
    return greys;
}

// Samples are scaled to 255 by the file's maximum: 5 of 15 gives 85, and 20, above the maximum, is
// held at 255. The 16-bit sample 0x8000 gives 127.502, so 128. In P4 the bytes 80 40 set pixels 0
// and 9, while the 3F ending the second row sets only the six unused bits, so that row stays
// white.
TEST(NetpbmDecoder, EveryKindGivesItsGreys) {
    struct Case {
        const char* what;
        std::string file;
        int width, height;
        std::vector<std::uint8_t> grey;
    } cases[] = {
        {"P1 plain bits, 1 is black, with a comment",
         "P1\n# a comment\n3 2\n1 0 1\n0 1 0\n",
         3,
         2,
         {0, 255, 0, 255, 0, 255}},
        {"P1 without separators", "P1 3 2 101010", 3, 2, {0, 255, 0, 255, 0, 255}},
        {"P2 with maximum 15", "P2 2 2 15  0 15\n5 20", 2, 2, {0, 255, 85, 255}},
        // Red and blue: luma 76 and 29.
        {"P3", "P3 2 1 255 255 0 0  0 0 255", 2, 1, {76, 29}},
        // Ten pixels a row: two bytes, the last six bits unused.
        {"P4", std::string("P4 10 2\n") + std::string("\x80\x40\x00\x3F", 4), 10, 2,
         blackWhite("X........X"
                    "..........")},
        {"P5", std::string("P5 3 1 255\n") + std::string("\x00\x80\xFF", 3), 3, 1, {0, 128, 255}},
        {"P5 of 16 bits, most significant byte first",
         std::string("P5 2 1 65535\n") + std::string("\x80\x00\xFF\xFF", 4),
         2,
         1,
         {128, 255}},
        {"P6", std::string("P6 1 1 255\n") + std::string("\x00\xFF\x00", 3), 1, 1, {150}},
        {"P7 grey",
         std::string("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n") +
             "\x10\x20",
         2,
         1,
         {16, 32}},
        // Black at alpha 0 is white; at alpha 128 it is 127.
        {"P7 grey and alpha",
         std::string("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n") +
             std::string("\x00\x00\x00\x80", 4),
         2,
         1,
         {255, 127}},
        {"P7 colour and alpha",
         std::string("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n") +
             std::string("\xFF\x00\x00\xFF", 4),
         1,
         1,
         {76}},
        {"P7 black and white, 1 is white",
         std::string("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n") +
             std::string("\x00\x01", 2),
         2,
         1,
         {0, 255}},
        // A raw sample starting with a white-space byte: only one byte ends the header.
        {"P5 whose first sample is a blank",
         std::string("P5 2 1 255\n") + "\x20\x0A",
         2,
         1,
         {32, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = bytes(c.file);
        // The recogniser must accept the same bytes, which covers each magic number used here from
        // P1 to P7.
        EXPECT_EQ(recogniseFormat(file), PictureFormat::Netpbm);
        DecodeOutcome d = decodeNetpbm(file);
        // Stops before the picture is looked at if the file was refused, and prints the problem as
        // its number.
        ASSERT_TRUE(d.ok()) << static_cast<int>(d.failure.problem);
        EXPECT_EQ(d.picture.width, c.width);
        EXPECT_EQ(d.picture.height, c.height);
        // Comparing whole vectors also catches missing or surplus samples, not just wrong ones.
        EXPECT_EQ(d.picture.grey, c.grey);
    }
}

// The cut cases fall just short of what their headers ask for: P4 at 9 pixels needs two bytes a
// row, so four, and has three; the 16-bit row needs four and has three. The 30000 x 30000 file is
// short of data too, yet must be reported as too large, so the size is judged first. 99999999999
// must be refused, not wrapped: modulo 2^32 it would pass for a width of 1215752191.
TEST(NetpbmDecoder, BadFilesAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::string file;
        // Holds the numbers reported with the problem as well: the refused maximum, or the width
        // and height.
        DecodeFailure failure;
    } cases[] = {
        {"header cut", "P5 3", {DecodeProblem::Truncated}},
        {"samples cut", std::string("P6 2 2 255\n") + "\x01\x02\x03", {DecodeProblem::Truncated}},
        {"plain samples cut", "P2 2 2 255 1 2 3", {DecodeProblem::Truncated}},
        {"16-bit samples cut",
         std::string("P5 2 1 65535\n") + "\x01\x02\x03",
         {DecodeProblem::Truncated}},
        {"P4 rows cut", std::string("P4 9 2\n") + "\x01\x02\x03", {DecodeProblem::Truncated}},
        {"PAM without its end",
         "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n",
         {DecodeProblem::Truncated}},
        {"letters for a number", "P2 2 x 255 1 2", {DecodeProblem::Corrupt}},
        {"a plain sample that is no number", "P2 2 1 255 1 -", {DecodeProblem::Corrupt}},
        {"PAM with an unknown line", "P7\nWIDTH 2\nCOLOUR 3\nENDHDR\n", {DecodeProblem::Corrupt}},
        {"PAM of depth 5",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n12345",
         {DecodeProblem::Corrupt}},
        {"maximum 0", "P2 1 1 0 0", {DecodeProblem::UnsupportedMaxValue, 0}},
        {"maximum 70000", "P2 1 1 70000 0", {DecodeProblem::UnsupportedMaxValue, 70000}},
        {"no pixels", "P5 0 4 255\n", {DecodeProblem::NoPixels, 0, 4}},
        {"30000 x 30000 in a few bytes",
         "P5 30000 30000 255\nxyz",
         {DecodeProblem::TooLarge, 30000, 30000}},
        {"a number beyond 32 bits", "P5 99999999999 1 255\n", {DecodeProblem::Corrupt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares the whole failure, so the right problem with a wrong number, such as a maximum
        // other than 70000, does not pass.
        EXPECT_EQ(decodeNetpbm(bytes(c.file)).failure, c.failure);
    }
}

}  // namespace
}  // namespace pixmar::imports
