// The picture header, the information block and the pictures refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "BmpWriter.h"
#include "base/TextFormat.h"
#include "bmp/BmpReader.h"
#include "run/PictureProblems.h"
#include "support/OpenForScan.h"
#include "support/TestPlatform.h"

namespace pixmar {
namespace {

using testing::TestPlatform;

// A picture whose header says width b18 + 256 b19 and height b22 + 256 b23
// (the high halves 0), with as many pixel bytes as these call for.
std::vector<std::uint8_t> headerWith(std::uint8_t b18, std::uint8_t b19, std::uint8_t b22,
                                     std::uint8_t b23) {
    // Two rows are enough to start with, as the size bytes are overwritten below.
    auto bytes =
        tools::encodeBmp(tools::makePicture(320, 2, [](int, int) { return std::uint8_t{0}; }));
    bytes[18] = b18, bytes[19] = b19, bytes[22] = b22, bytes[23] = b23;
    // Low byte first, then read as signed: 0x40 and 0x9C make 40000, which 16 bits hold as -25536.
    const auto width = static_cast<std::int16_t>(b18 + 256 * b19);
    const auto height = static_cast<std::int16_t>(b22 + 256 * b23);
    // Zero bytes are added up to the size the header calls for, 65078 for 320 x 200. A zero or
    // negative side calls for no pixels, and the maximum keeps a small picture from losing bytes
    // it already has.
    if (width > 0 && height > 0)
        bytes.resize(std::max(bytes.size(), std::size_t(width * height + 1078)));
    return bytes;
}

// The scale is the width divided by 320, cut toward zero and without its sign: 4464 gives 13 and
// 131 gives 0. The offset limit is 64000 times the scale. The expected size is width x height +
// 1078 with the signs kept, so a height of -200 makes it negative.
TEST(PictureInfo, DerivesTheScanValuesFromTheLow16BitsOfWidthAndHeight) {
    struct Case {
        std::uint8_t b18, b19, b22, b23;
        std::int16_t width, height, scale;
        std::int32_t expectedSize, offsetLimit;
    } cases[] = {
        {0x40, 0x01, 0xC8, 0x00, 320, 200, 1, 65078, 64000},    // 320 x 200 + 1078
        {0x80, 0x02, 0xE0, 0x01, 640, 480, 2, 308278, 128000},  // 640 x 480 + 1078
        {131, 0, 64, 0, 131, 64, 0, 9462, 0},                   // 131 x 64 + 1078
        {0x70, 0x11, 0x01, 0x00, 4464, 1, 13, 5542, 832000},    // 70000 keeps 0x1170
        {0x40, 0x01, 0x38, 0xFF, 320, -200, 1, -62922, 64000},  // top-down: 320 x -200 + 1078
        {0x40, 0x9C, 0x01, 0x00, -25536, 1, 79, -24458,
         5056000},  // 40000 reads negative; scale made positive
        {0, 0, 0, 0, 0, 0, 0, 1078, 0},
    };
    for (const auto& c : cases) {
        PictureInfo info = describePicture("x.bmp", c.b18, c.b19, c.b22, c.b23);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.scale, c.scale) << c.width;
        EXPECT_EQ(info.expectedSize, c.expectedSize) << c.width << " x " << c.height;
        EXPECT_EQ(info.offsetLimit, c.offsetLimit) << c.width;
    }
}

TEST(PictureFileName, AlwaysAppendsTheExtensionToTheWholeName) {
    EXPECT_EQ(makePictureFileName("photo"), "photo.bmp");
    EXPECT_EQ(makePictureFileName("photo.bmp"), "photo.bmp.bmp");
    EXPECT_EQ(makePictureFileName("my pic"), "my pic.bmp");
    // Long names are kept whole: nothing is cut to make room for the extension.
    EXPECT_EQ(makePictureFileName(std::string(77, 'a')), std::string(77, 'a') + ".bmp");
    EXPECT_EQ(makePictureFileName(std::string(200, 'a')), std::string(200, 'a') + ".bmp");
}

// The information block on the page, read back through the text the video
// layer drew: the block begins at text row 16 and is drawn in colour 7.
TEST(PictureInfo, BlockIsDrawnFromTextRow16InColour7) {
    TestPlatform t;
    t.video().setGraphicsMode();
    showPictureInfo(t.video(), describePicture("photo.bmp", 0x40, 0x01, 0xC8, 0x00));
    // Row 20 starts at pixel row 160; "F" has pixels in its first column.
    bool drawn = false;
    for (int y = 160; y < 168; ++y)
        drawn |= t.canvas().getPixel(0, y) == 7 || t.canvas().getPixel(1, y) == 7;
    EXPECT_TRUE(drawn);
    // Nothing above pixel row 128, and only indexes 0 and 7 anywhere.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            std::uint8_t v = t.canvas().getPixel(x, y);
            if (y < 128) {
                ASSERT_EQ(v, 0) << x << "," << y;
            }
            // Asserted rather than expected, so that a wrong page reports its first bad pixel and
            // not thousands.
            ASSERT_TRUE(v == 0 || v == 7);
        }
    // The block's last line is text row 22, so the cursor rests at the start of the row below it.
    EXPECT_EQ(t.video().cursorRow(), 23);
    EXPECT_EQ(t.video().cursorColumn(), 0);
}

// The 16-bit field is 6 characters wide and the 32-bit field 12, the sign included: -25536 fills
// its field, while -200 has two blanks before it.
TEST(NumberFields, SignStandsBeforeTheDigitsRightJustified) {
    EXPECT_EQ("Dim    :   " + numberField16(320) + " x" + numberField16(200),
              "Dim    :      320 x   200");
    EXPECT_EQ("Taille :" + numberField32(65078) + " octets", "Taille :       65078 octets");
    EXPECT_EQ("Taille :" + numberField32(308278) + " octets", "Taille :      308278 octets");
    EXPECT_EQ("Taille :" + numberField32(1078) + " octets", "Taille :        1078 octets");
    EXPECT_EQ(numberField16(-200), "  -200");
    EXPECT_EQ(numberField16(-25536), "-25536");
    EXPECT_EQ(numberField16(0), "     0");
    // Written as a difference because 2147483648 does not fit an int, and the minus sign would
    // apply only after the literal had its type.
    EXPECT_EQ(numberField32(-2147483647 - 1), " -2147483648");  // 11 characters, one blank before
}

TEST(ReadPicture, OpensReadsFourHeaderBytesThenReopens) {
    TestPlatform t;
    t.disk["photo.bmp"] = headerWith(0x40, 0x01, 0xC8, 0x00);
    RunContext run;
    run.pictureName = "photo";
    ASSERT_FALSE(testing::openForScan(run, t.platform()).has_value());
    EXPECT_EQ(run.picture.expectedSize, 65078);
    EXPECT_EQ(t.openFile(), "photo.bmp");
    // First open, the four header reads in their order, close, second open.
    using K = testing::FileOp;
    std::vector<testing::FileOp> seeksBeforeCheck;
    for (const auto& op : t.fileOps) {
        if (op.kind == K::Seek) seeksBeforeCheck.push_back(op);
        if (seeksBeforeCheck.size() == 4) break;
    }
    ASSERT_EQ(seeksBeforeCheck.size(), 4u);
    EXPECT_EQ(seeksBeforeCheck[0].value, 18u);
    EXPECT_EQ(seeksBeforeCheck[1].value, 19u);
    EXPECT_EQ(seeksBeforeCheck[2].value, 22u);
    EXPECT_EQ(seeksBeforeCheck[3].value, 23u);
    auto opens = t.fileOpsWithout(K::Seek, K::Read);
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens[0], (K{K::Open, "photo.bmp"}));
    EXPECT_EQ(opens[1], (K{K::Close, "photo.bmp"}));
    EXPECT_EQ(opens[2], (K{K::Open, "photo.bmp"}));
}

TEST(ReadPicture, RefusesWhatTheScanCannotRead) {
    auto good = [] { return headerWith(0x40, 0x01, 0xC8, 0x00); };
    auto with = [&](std::size_t at, std::uint8_t value) {
        auto b = good();
        b[at] = value;
        return b;
    };
    auto truncated = good();
    truncated.resize(53);
    auto cutPixels = good();
    cutPixels.resize(65077);  // one byte short of 320 x 200 + 1078
    // The header's 32-bit fields where their low 16 bits are all that counts.
    auto wide = headerWith(0x40, 0x00, 0xC8, 0x00);
    wide[20] = 1;  // width 65600 reads 64
    auto tall = headerWith(0x40, 0x01, 0x00, 0x00);
    tall[24] = 1;  // height 65536 reads 0
    auto topDown = headerWith(0x40, 0x01, 0x38, 0xFF);
    topDown[24] = topDown[25] = 0xFF;  // -200 in 32 bits as well
    // Every problem but the last is of a file of another layout, which the
    // import may read instead; a file of the scan's layout cut short is not.
    using P = LayoutProblem;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        LayoutProblem problem;
        const char* reason;
    } cases[] = {
        {"53 bytes", truncated, P::ShorterThanHeader, "moins de 54 octets"},
        {"no BM", with(1, 'A'), P::NoSignature, "signature"},
        {"OS/2 header", with(14, 12), P::InfoHeaderNot40, "40 octets"},
        {"4 bits", with(28, 4), P::NotEightBits, "8 bits par pixel"},
        {"RLE8", with(30, 1), P::Compressed, "compress"},
        {"no palette", with(11, 0), P::PixelsNotAt1078, "1078"},  // pixel data at 54
        {"narrow", headerWith(0x3F, 0x01, 0xC8, 0x00), P::NarrowerThan320, "largeur (319) est"},
        {"negative width", headerWith(0x40, 0x9C, 0xC8, 0x00), P::NarrowerThan320,
         "largeur (-25536, lue sur 16 bits ; le fichier indique 40000)"},
        {"width past 16 bits", wide, P::NarrowerThan320,
         "largeur (64, lue sur 16 bits ; le fichier indique 65600)"},
        {"no rows", headerWith(0x40, 0x01, 0, 0), P::HeightNotPositive, "hauteur (0) est"},
        {"height past 16 bits", tall, P::HeightNotPositive,
         "hauteur (0, lue sur 16 bits ; le fichier indique 65536)"},
        {"top-down", topDown, P::HeightNotPositive, "hauteur (-200) est"},
        {"pixels cut short", cutPixels, P::ShorterThanItsPixels,
         "il fait 65077 octets, alors que ses dimensions en demandent 65078"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestPlatform t;
        t.disk["photo.bmp"] = c.bytes;
        RunContext run;
        PictureOpening opening = openScanPicture(run, t.platform(), "photo.bmp");
        EXPECT_EQ(opening.layout.problem, c.problem);
        EXPECT_EQ(opening.layout.fileSize, c.bytes.size());
        const bool other = c.problem != P::ShorterThanItsPixels;
        EXPECT_EQ(opening.layout.otherLayout(), other);
        EXPECT_EQ(opening.outcome, other ? PictureOpening::OtherLayout : PictureOpening::Refused);
        EXPECT_FALSE(t.openFile().has_value());
        const std::string refusal =
            scanRefusal(t.platform().files, "photo.bmp", run.picture, opening);
        EXPECT_EQ(refusal.rfind("Le fichier \u00AB photo.bmp \u00BB n'est pas une image BMP", 0),
                  0u)
            << refusal;
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
    }
}

TEST(ReadPicture, MissingPictureNamesTheFile) {
    TestPlatform t;
    RunContext run;
    run.pictureName = "photo";
    auto refusal = testing::openForScan(run, t.platform());
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("\u00AB photo.bmp \u00BB"), std::string::npos);
    EXPECT_EQ(refusal->find("extension"), std::string::npos);
    EXPECT_FALSE(t.openFile().has_value());
}

TEST(ReadPicture, FindsThePictureWithoutRegardToCase) {
    TestPlatform t;
    t.disk["Photo.BMP"] = headerWith(0x40, 0x01, 0xC8, 0x00);
    RunContext run;
    run.pictureName = "photo";
    EXPECT_FALSE(testing::openForScan(run, t.platform()).has_value());
    EXPECT_EQ(t.openFile(), "Photo.BMP");

    // Two names that differ only by case: neither is chosen, and both are named.
    t.disk["PHOTO.bmp"] = t.disk["Photo.BMP"];
    auto refusal = testing::openForScan(run, t.platform());
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("le nom est ambigu"), std::string::npos) << *refusal;
    EXPECT_NE(refusal->find(": \u00AB PHOTO.bmp \u00BB, \u00AB Photo.BMP \u00BB."),
              std::string::npos)
        << *refusal;
    EXPECT_FALSE(t.openFile().has_value());
}

}  // namespace
}  // namespace pixmar
