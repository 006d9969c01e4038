// Whole runs on pictures that are imported: which file is read, how the
// output is named, the pictures ImageMagick writes, EXIF orientation,
// transparency, proportions in every size scheme, "/f", the information block
// and the refusals. The GROBs are read back with the tests' own decoder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "BmpWriter.h"
#include "backends/codecs/LibraryCodecs.h"
#include "import/PictureFit.h"
#include "platform/Font8x8.h"
#include "preview/CanvasSetup.h"
#include "run/Driver.h"
#include "run/Options.h"
#include "run/PictureInput.h"
#include "support/BmpLayouts.h"
#include "support/DitheredBlocks.h"
#include "support/Encoders.h"
#include "support/GrobDecoder.h"
#include "support/TestPlatform.h"

namespace pixmar {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FileOp;
using testing::IndexedPicture;
using testing::Rgba;
using testing::TestPlatform;

constexpr LevelSet Four = LevelSet::FourLevels;
constexpr LevelSet Two = LevelSet::TwoLevelsAndPattern;

const Rgba Black{0, 0, 0}, White{255, 255, 255};

// A black-and-white picture: black where `black` says so.
IndexedPicture blackWhere(int width, int height, std::function<bool(int, int)> black) {
    return {width, height, {White, Black}, [black](int x, int y) {
                return static_cast<std::uint8_t>(black(x, y) ? 1 : 0);
            }};
}

testing::ColourPicture colourOf(const IndexedPicture& p) { return testing::colourPictureOf(p); }

Bytes pngOf(const IndexedPicture& p) { return testing::encodePng(p, {}); }

// A disc of radius r around the picture's centre.
std::function<bool(int, int)> disc(int width, int height, double r) {
    return [=](int x, int y) {
        const double dx = x + 0.5 - width / 2.0, dy = y + 0.5 - height / 2.0;
        return dx * dx + dy * dy <= r * r;
    };
}

// ImageMagick's convert, writing to a file of the given name in a scratch
// directory, the file's bytes returned.
Bytes magick(const std::string& arguments, const std::string& output) {
    const fs::path dir =
        fs::temp_directory_path() / ("pixmar-import-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "out.bmp";
    const std::string command =
        "convert " + arguments + " '" + output + ":" + out.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    fs::remove_all(dir);
    return bytes;
}

struct Outcome {
    int exitCode = -1;
    std::optional<testing::DecodedGrob> grob;
};

Outcome convert(TestPlatform& t, const std::string& tail, const std::string& output,
                LevelSet levels = Four) {
    t.recordReads = false;
    codecs::LibraryCodecs decoders;
    Outcome o;
    o.exitCode = runProgram(t.platform(), levels, tail, &decoders);
    if (t.disk.count(output)) o.grob = testing::decodeGrob(t.disk.at(output));
    return o;
}

// The bounding box of the black pixels of the first plane (set bits: black,
// and dark grey in the four-level build), within the declared width.
struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Box blackBox(const testing::DecodedGrob& g, LevelSet levels) {
    const int rows = levels == Four ? g.height / 2 : g.height;
    Box b;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.bits[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

int planeRows(const testing::DecodedGrob& g, LevelSet levels) {
    return levels == Four ? g.height / 2 : g.height;
}

// The text drawn on the page at a text row, read back through the font.
std::string pageText(const TestPlatform& t, int row) {
    std::string text;
    for (int column = 0; column < 40; ++column) {
        platform::Glyph cell{};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (t.canvas().getPixel(column * 8 + x, row * 8 + y) == 7)
                    cell[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
        char shown = '?';
        for (int code = 32; code < 256; ++code)
            if (platform::glyphFor(static_cast<std::uint8_t>(code)) == cell) {
                shown = static_cast<char>(code);
                break;
            }
        text += shown;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

TEST(PictureInput, OutputIsNamedFromTheNameWithoutItsExtension) {
    struct Case {
        const char* name;
        const char* stem;
    } cases[] =
        {
            {"photo.png", "photo"},
            {"scans/logo.gif", "scans/logo"},
            {"photo.tar.gz", "photo.tar"},
            {"photo", "photo"},
            {"scans.d/photo", "scans.d/photo"},  // the dot of a directory is no extension
            {".photo", ".photo"},
            {"scans/.photo", "scans/.photo"},
        };
    for (const auto& c : cases) EXPECT_EQ(withoutExtension(c.name), c.stem) << c.name;

    // Through whole runs: the picture as named, the output beside it.
    struct RunCase {
        const char* disk;
        const char* tail;
        const char* output;
    } runs[] = {
        {"photo.png", " photo.png /c /a", "photo.gfx"},
        {"IMG_0042.JPG", " IMG_0042.JPG /c /a", "img$0042.gfx"},  // lower-cased, "$" for "_"
        {"scans/logo.gif", " scans/logo.gif /c /a", "scans/logo.gfx"},
        {"photo.bmp", " photo.bmp /c /a", "photo.gfx"},
        {"picture", " picture /c /a", "picture.gfx"},
    };
    const IndexedPicture square = blackWhere(40, 30, [](int x, int) { return x < 20; });
    for (const auto& r : runs) {
        TestPlatform t;
        t.disk[r.disk] = pngOf(square);
        EXPECT_EQ(convert(t, r.tail, r.output).exitCode, 0) << r.disk;
        EXPECT_TRUE(t.disk.count(r.output)) << r.disk;
        EXPECT_EQ(t.disk.size(), 2u) << r.disk;
    }
}

TEST(PictureInput, TheNameWithBmpComesFirstAndThePictureIsNeverOverwritten) {
    // photo.png.bmp exists: the name with ".bmp" is looked up first, so it is the picture.
    TestPlatform t;
    t.disk["photo.png.bmp"] =
        tools::encodeBmp(tools::makePicture(320, 200, [](int, int) { return std::uint8_t{0}; }));
    t.disk["photo.png"] = pngOf(blackWhere(8, 8, [](int, int) { return false; }));
    EXPECT_EQ(convert(t, " photo.png /c /a", "photo.png.gfx").exitCode, 0);
    EXPECT_TRUE(t.disk.count("photo.png.gfx"));
    EXPECT_FALSE(t.disk.count("photo.gfx"));

    // A picture named .gfx would be its own output.
    TestPlatform u;
    u.disk["photo.gfx"] = pngOf(blackWhere(8, 8, [](int, int) { return false; }));
    const auto before = u.disk;
    EXPECT_EQ(convert(u, " photo.gfx /c /a", "photo.gfx").exitCode, 1);
    ASSERT_EQ(u.errors().size(), 1u);
    EXPECT_NE(u.errors()[0].find("serait l'image elle-m\u00EAme"), std::string::npos);
    EXPECT_EQ(u.disk, before);
}

TEST(PictureInput, ClassicAndFullNameOfAnExactBmpGiveTheSameRun) {
    // Odd sizes included: the classic BMP path takes them whichever name found them.
    for (auto [width, height] : {std::pair{320, 200}, {400, 150}, {640, 480}}) {
        SCOPED_TRACE(width);
        const Bytes bmp = tools::encodeBmp(tools::makePicture(width, height, [](int x, int y) {
            return static_cast<std::uint8_t>((x * 7 + y * 13) & 255);
        }));
        TestPlatform classic, full;
        classic.disk["photo.bmp"] = full.disk["photo.bmp"] = bmp;
        ASSERT_EQ(convert(classic, " photo /c /a", "photo.gfx").exitCode, 0);
        ASSERT_EQ(convert(full, " photo.bmp /c /a", "photo.gfx").exitCode, 0);
        EXPECT_EQ(classic.disk.at("photo.gfx"), full.disk.at("photo.gfx"));
        EXPECT_EQ(classic.pageAtCreate().page, full.pageAtCreate().page);
        // The same file operations: the name typed in full is a file as typed,
        // so photo.bmp.bmp is not even tried.
        EXPECT_EQ(full.fileOps, classic.fileOps);
    }
}

TEST(PictureInput, TheInformationBlockNamesTheFileWithItsOwnSize) {
    TestPlatform t;
    const Bytes png = pngOf(blackWhere(1234, 56, [](int x, int) { return x < 600; }));
    t.disk["Photo.PNG"] = png;
    RunContext run;
    run.pictureName = "photo.png";
    run.options = readOptions(CommandTail{" "});
    run.scheme = setUpCanvas(run.levelSet, run.options, t.video());
    MemoryPicture memory(t.platform().files);
    platform::Platform p{t.platform().video, t.platform().keyboard, t.platform().speaker, memory,
                         t.platform().messages};
    codecs::LibraryCodecs decoders;
    ASSERT_FALSE(readPictureInput(run, p, memory, &decoders).has_value());
    EXPECT_TRUE(memory.inMemory());
    EXPECT_EQ(pageText(t, 20), "Fichier:      photo.png");
    EXPECT_EQ(pageText(t, 21), "Dim    :     1234 x    56");
    const std::string size = std::to_string(png.size());
    EXPECT_EQ(pageText(t, 22), "Taille :" + std::string(12 - size.size(), ' ') + size + " octets");
    // The scan then reads the 320 x 200 BMP of the import.
    EXPECT_EQ(run.picture.width, 320);
    EXPECT_EQ(run.picture.height, 200);
    // Messages name the file as it is on disk; the page shows it in lower case.
    EXPECT_EQ(run.picture.fileName, "Photo.PNG");
}

// Black on the left part of a 131 x 64 picture, white elsewhere, as
// ImageMagick and a BMP writer store it in the layouts the scan cannot read.
TEST(ImportRun, BmpsOfEveryLayoutAreConvertedWhole) {
    const std::string drawing =
        "-size 131x64 xc:white -fill black -draw 'rectangle 0,0 64,63' "
        "-fill '#E0E0E0' -draw 'point 130,63'";  // a third colour, light enough to be white
    const IndexedPicture left = blackWhere(131, 64, [](int x, int) { return x <= 64; });
    struct Case {
        const char* what;
        Bytes file;
        std::uint32_t bits, compression;
    } cases[] = {
        {"ImageMagick RLE8", magick(drawing + " -type Palette -compress RLE", "BMP3"), 8, 1},
        {"ImageMagick 4 bits", magick(drawing + " -type Palette -compress None", "BMP3"), 4, 0},
        {"ImageMagick 24 bits", magick(drawing + " -type TrueColor -compress None", "BMP3"), 24, 0},
        {"ImageMagick V5 header", magick(drawing + " -type TrueColor", "BMP"), 0, 0},
        {"top-down", testing::writeBmp(left, {.bits = 8, .topDown = true}), 8, 0},
        {"8 bits, 131 wide",
         tools::encodeBmp(tools::makePicture(
             131, 64,
             [](int x, int y) {
                 return static_cast<std::uint8_t>(x <= 64 ? 0 : x == 130 && y == 63 ? 224 : 255);
             })),
         8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.file.size(), 54u);
        if (c.bits != 0) {  // what ImageMagick wrote is what the case is about
            EXPECT_EQ(c.file[28], c.bits);
            EXPECT_EQ(c.file[30], c.compression);
        }
        for (LevelSet levels : {Four, Two}) {
            TestPlatform t;
            t.disk["photo.bmp"] = c.file;
            const Outcome o = convert(t, " photo /c /a", "photo.gfx", levels);
            ASSERT_EQ(o.exitCode, 0) << (t.errors().empty() ? "" : t.errors()[0]);
            ASSERT_TRUE(o.grob.has_value());
            // Scheme 3, 154 x 99: 154 x 75 (64 x 154 / 131), 12 white rows above
            // and below; black on the columns 0 to 76 (65 x 154 / 131 = 76.4).
            const Box b = blackBox(*o.grob, levels);
            EXPECT_EQ(b.left, 0);
            EXPECT_NEAR(b.right, 76, 1);
            EXPECT_EQ(b.top, 12);
            EXPECT_EQ(b.bottom, 86);
        }
    }
}

TEST(ImportRun, ExifOrientationSixTurnsThePhotoUpright) {
    // Stored 60 x 40 with a mark at the stored top left: shown 40 x 60,
    // turned a quarter turn clockwise, the mark at the top right.
    const IndexedPicture stored = blackWhere(60, 40, [](int x, int y) { return x < 10 && y < 10; });
    TestPlatform t;
    t.disk["img_0042.jpg"] =
        testing::encodeJpeg(colourOf(stored), {.quality = 95, .exif = testing::exifOrientation(6)});
    const Outcome o = convert(t, " img_0042.jpg /c /a", "img$0042.gfx");
    ASSERT_EQ(o.exitCode, 0);
    ASSERT_TRUE(o.grob.has_value());
    // Fitted 66 x 99 (40 x 99 / 60), columns 44 to 109: the mark covers the
    // last quarter of those columns and the first sixth of the rows.
    const Box b = blackBox(*o.grob, Four);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.top, 0);
    EXPECT_NEAR(b.bottom, 16, 1);
    EXPECT_NEAR(b.left, 93, 1);
    EXPECT_NEAR(b.right, 109, 1);
}

TEST(ImportRun, TransparencyIsLaidOnWhite) {
    // Left half transparent black, right half opaque black.
    const IndexedPicture p{
        100, 100, {{0, 0, 0, 0}, Black}, [](int x, int) { return std::uint8_t(x < 50 ? 0 : 1); }};
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"pic.png", testing::encodePng(p, {.colourType = 6})},
        {"pic.webp", testing::encodeWebp(colourOf(p), true, true)},
        {"pic.gif", testing::encodeGif(100, 100, {{.picture = p, .transparentIndex = 0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPlatform t;
        t.disk[c.name] = c.file;
        const Outcome o = convert(t, std::string(" ") + c.name + " /c /a", "pic.gfx");
        ASSERT_EQ(o.exitCode, 0);
        ASSERT_TRUE(o.grob.has_value());
        // 99 x 99 from column 27: black from column 27 + 49.5 on.
        const Box b = blackBox(*o.grob, Four);
        EXPECT_NEAR(b.left, 77, 1);
        EXPECT_EQ(b.right, 125);
        EXPECT_EQ(b.top, 0);
        EXPECT_EQ(b.bottom, 98);
    }
}

// "/i" on an imported picture: the fitted greys inverted, transparency laid
// on white all the same, the bands white. A white disc on a transparent
// ground, which comes out white on white without "/i", is black on white.
TEST(ImportRun, InverseTurnsAWhiteLogoOnATransparentGroundBlackOnWhite) {
    const auto inDisc = disc(100, 100, 40);
    const IndexedPicture logo{100, 100, {{0, 0, 0, 0}, White}, [&](int x, int y) {
                                  return std::uint8_t(inDisc(x, y) ? 1 : 0);
                              }};
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"logo.png", testing::encodePng(logo, {.colourType = 6})},
        {"logo.webp", testing::encodeWebp(colourOf(logo), true, true)},
        {"logo.gif", testing::encodeGif(100, 100, {{.picture = logo, .transparentIndex = 0}})},
    };
    for (const auto& c : cases)
        for (LevelSet levels : {Four, Two}) {
            SCOPED_TRACE(::testing::Message() << c.name << (levels == Four ? "" : " mono"));
            TestPlatform plain, inverse;
            plain.disk[c.name] = inverse.disk[c.name] = c.file;
            const Outcome p =
                convert(plain, std::string(" ") + c.name + " /c /a", "logo.gfx", levels);
            const Outcome i =
                convert(inverse, std::string(" ") + c.name + " /i /a", "logo.gfx", levels);
            ASSERT_EQ(p.exitCode, 0);
            ASSERT_EQ(i.exitCode, 0);
            ASSERT_TRUE(p.grob && i.grob);
            EXPECT_TRUE(blackBox(*p.grob, levels).empty());
            // 99 x 99 from column 27 (154 x 99): the disc, 80 of 100 across.
            const Box b = blackBox(*i.grob, levels);
            ASSERT_FALSE(b.empty());
            EXPECT_NEAR(b.width(), 79, 2);
            EXPECT_NEAR(b.height(), b.width(), 1);
            EXPECT_NEAR(b.left, 153 - b.right, 1);
            EXPECT_NEAR(b.top, 98 - b.bottom, 1);
            // The disc's middle is black in every plane.
            const int rows = planeRows(*i.grob, levels);
            for (int plane = 0; plane < (levels == Four ? 2 : 1); ++plane)
                EXPECT_EQ(i.grob->bits[static_cast<std::size_t>(plane * rows + 49)][76], 1);
        }
    // An opaque picture: grey 40 on the left, 200 on the right, between white
    // bands. Inverted, 215 (white) and 55 (black); the bands stay white.
    TestPlatform t;
    t.disk["halves.png"] = pngOf({300, 100, {{40, 40, 40}, {200, 200, 200}}, [](int x, int) {
                                      return std::uint8_t(x < 150 ? 0 : 1);
                                  }});
    const Outcome o = convert(t, " halves.png /i /a", "halves.gfx");
    ASSERT_EQ(o.exitCode, 0);
    ASSERT_TRUE(o.grob.has_value());
    // 154 x 51 (100 x 154 / 300 = 51.3) from row 24: black from column 77 on.
    const Box b = blackBox(*o.grob, Four);
    EXPECT_EQ(b.left, 77);
    EXPECT_EQ(b.right, 153);
    EXPECT_EQ(b.top, 24);
    EXPECT_EQ(b.bottom, 74);
}

// "/e" on an imported picture: a flat grey 128 of the raster's own size
// (154 x 99, and 131 x 64 under "/5") fitted to itself, diffused from the
// fitted greys: the first pixels as worked out by hand (diffusion_test), only
// final levels, nothing asked.
TEST(ImportRun, DiffusionWorksOnTheFittedGreys) {
    struct Case {
        LevelSet levels;
        int scheme, width, height;
        std::vector<int> first;
    } cases[] = {{Four, 3, 154, 99, {254, 1, 1, 254}}, {Two, 5, 131, 64, {255, 0, 0, 255}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        const std::string header =
            "P5\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n255\n";
        Bytes pgm(header.begin(), header.end());
        pgm.resize(pgm.size() + static_cast<std::size_t>(c.width * c.height), 128);
        TestPlatform t;
        t.disk["flat.pgm"] = pgm;
        const Outcome o =
            convert(t, " flat.pgm /e /" + std::to_string(c.scheme), "flat.gfx", c.levels);
        ASSERT_EQ(o.exitCode, 0);
        EXPECT_TRUE(t.questions().empty());
        const auto levels = testing::decodedLevels(t.disk.at("flat.gfx"), c.levels);
        ASSERT_EQ(levels.size(), static_cast<std::size_t>(c.height));
        EXPECT_EQ(std::vector<int>(levels[0].begin(), levels[0].begin() + 4), c.first);
    }
}

TEST(ImportRun, ADiscComesOutRoundInEverySchemeAndBothBuilds) {
    const IndexedPicture round = blackWhere(300, 200, disc(300, 200, 90));
    // "/5" fills the screen, 131 x 64.
    EXPECT_EQ(imports::rasterSizeOf(5), (imports::RasterSize{131, 64}));
    for (int scheme = 1; scheme <= 5; ++scheme) {
        for (LevelSet levels : {Four, Two}) {
            SCOPED_TRACE(::testing::Message()
                         << "scheme " << scheme << (levels == Four ? "" : " mono"));
            TestPlatform t;
            t.disk["disc.png"] = pngOf(round);
            const Outcome o =
                convert(t, " disc.png /c /a /" + std::to_string(scheme), "disc.gfx", levels);
            ASSERT_EQ(o.exitCode, 0);
            ASSERT_TRUE(o.grob.has_value());
            const imports::RasterSize raster = imports::rasterSizeOf(scheme);
            EXPECT_EQ(o.grob->width, raster.width);
            EXPECT_EQ(planeRows(*o.grob, levels), raster.height);
            const Box b = blackBox(*o.grob, levels);
            ASSERT_FALSE(b.empty());
            EXPECT_NEAR(b.width(), b.height(), 1);
            // 180 of the picture's 200 rows, fitted; a row at the edge shows
            // black only when the disc covers most of it (in linear light, a
            // pixel 0.8 black is a grey above the threshold of 100): 57.6 rows
            // in scheme 5 give 56.
            EXPECT_NEAR(b.height(), imports::fittedSize(300, 200, raster).height * 0.9, 1.7);
            // Centred both ways.
            EXPECT_NEAR(b.left, raster.width - 1 - b.right, 1);
            EXPECT_NEAR(b.top, raster.height - 1 - b.bottom, 1);
        }
    }
}

TEST(ImportRun, WiderAndTallerPicturesAreCentredBetweenWhiteBands) {
    struct Case {
        int width, height;
        Box black;  // in scheme 3, 154 x 99
    } cases[] = {
        // 154 x 39 (100 x 154 / 400 = 38.5), 30 white rows above and below.
        {400, 100, {0, 30, 153, 68}},
        // 25 x 99 (100 x 99 / 400 = 24.75), 64 white columns left, 65 right.
        {100, 400, {64, 0, 88, 98}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        TestPlatform t;
        t.disk["band.png"] = pngOf(blackWhere(c.width, c.height, [](int, int) { return true; }));
        const Outcome o = convert(t, " band.png /c /a", "band.gfx");
        ASSERT_EQ(o.exitCode, 0);
        ASSERT_TRUE(o.grob.has_value());
        const Box b = blackBox(*o.grob, Four);
        EXPECT_EQ(b.left, c.black.left);
        EXPECT_EQ(b.top, c.black.top);
        EXPECT_EQ(b.right, c.black.right);
        EXPECT_EQ(b.bottom, c.black.bottom);
        // Everything inside is black: no hole, no stripe.
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = b.left; x <= b.right; ++x)
                ASSERT_EQ(o.grob->bits[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], 1)
                    << x << "," << y;
    }
}

TEST(ImportRun, FitTakesAnExactBmpWholeAndInProportion) {
    struct Case {
        int width, height;
    } cases[] = {{480, 300}, {320, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const auto inDisc = disc(c.width, c.height, c.height * 0.4);
        const Bytes bmp = tools::encodeBmp(tools::makePicture(
            c.width, c.height, [&](int x, int y) { return std::uint8_t(inDisc(x, y) ? 0 : 255); }));
        TestPlatform fitted, exact;
        fitted.disk["photo.bmp"] = exact.disk["photo.bmp"] = bmp;
        // Under 200 rows the scan also draws the header and palette bytes,
        // whose values are asked for.
        exact.answerWith(std::string(256, '4'));
        const Outcome f = convert(fitted, " photo /f /c /a", "photo.gfx");
        const Outcome e = convert(exact, " photo /c /a", "photo.gfx");
        ASSERT_EQ(f.exitCode, 0);
        ASSERT_EQ(e.exitCode, 0);
        ASSERT_TRUE(f.grob.has_value());
        // Round, though the disc's edges fall at other fractions of a pixel
        // across than down: an edge pixel shows black only when the disc covers
        // most of it (in linear light, half black is a light grey).
        const Box b = blackBox(*f.grob, Four);
        EXPECT_NEAR(b.width(), b.height(), 2);
        EXPECT_NEAR(b.width(), 154.0 * 0.8 * c.height / c.width, 2);
        EXPECT_NEAR(b.left, 153 - b.right, 1);
        EXPECT_NEAR(b.top, 98 - b.bottom, 1);
        // Without "/f" the scan draws the file on the classic BMP path.
        EXPECT_NE(fitted.disk.at("photo.gfx"), exact.disk.at("photo.gfx"));
    }
}

TEST(ImportRun, BadPicturesAreRefusedNamingTheFileAndTheReason) {
    const IndexedPicture p = blackWhere(64, 48, disc(64, 48, 20));
    const Bytes rle8 = testing::writeBmp(p, {.bits = 8, .compression = 1});
    const Bytes bits24 = testing::writeBmp(p, {.bits = 24});
    Bytes ppm;
    {
        const std::string header = "P6\n64 48\n255\n";
        ppm.assign(header.begin(), header.end());
        ppm.resize(ppm.size() + 64 * 48 * 3, 0x80);
    }
    auto cut = [](const Bytes& b) {
        return Bytes(b.begin(), b.begin() + static_cast<long>(b.size() / 2));
    };
    // A PNG whose header calls for 30000 x 30000 pixels.
    const Bytes huge = testing::withPngDimensions(pngOf(p), 30000, 30000);
    Bytes sevenBits = rle8;
    sevenBits[28] = 7;
    sevenBits[30] = 0;
    const std::string truncated = "s'arr\u00EAte avant la fin";
    const std::string damaged = "endommag";
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> reasons;  // one of them
    } cases[] = {
        {"pic.png", cut(pngOf(p)), {truncated, damaged}},
        {"pic.jpg", cut(testing::encodeJpeg(colourOf(p), {})), {truncated, damaged}},
        {"pic.gif", cut(testing::encodeGif(64, 48, {{.picture = p}})), {truncated, damaged}},
        {"pic.webp", cut(testing::encodeWebp(colourOf(p), false, false)), {truncated, damaged}},
        {"pic.bmp", cut(rle8), {truncated, damaged}},
        {"pic.bmp", cut(bits24), {truncated}},
        {"pic.ppm", cut(ppm), {truncated}},
        {"pic.png", huge, {"(30000 x 30000) demanderaient plus de 100 millions de pixels"}},
        {"pic.dat", Bytes(100, 'x'), {"n'est pas une image BMP, PNG, JPEG, GIF, WebP ni netpbm"}},
        {"pic.bmp", sevenBits, {"7 bits par pixel"}},
    };
    for (const auto& c : cases) {
        for (const char* fit : {"", " /f"}) {
            SCOPED_TRACE(::testing::Message() << c.name << fit);
            TestPlatform t;
            t.disk[c.name] = c.file;
            const auto before = t.disk;
            const Outcome o = convert(t, std::string(" ") + c.name + fit + " /c /a", "pic.gfx");
            EXPECT_EQ(o.exitCode, 1);
            ASSERT_EQ(t.errors().size(), 1u);
            const std::string& message = t.errors()[0];
            EXPECT_NE(message.find(std::string("\u00AB ") + c.name + " \u00BB"), std::string::npos)
                << message;
            bool said = false;
            for (const std::string& reason : c.reasons)
                said |= message.find(reason) != std::string::npos;
            EXPECT_TRUE(said) << message;
            EXPECT_EQ(t.disk, before);
            EXPECT_FALSE(t.openFile().has_value());
            EXPECT_TRUE(t.clicks().empty());  // stopped before the scan
        }
    }
}

TEST(ImportRun, WithoutTheDecodersLibraryFormatsAreRefusedAndBmpsStillImported) {
    TestPlatform t;
    t.disk["pic.png"] = pngOf(blackWhere(8, 8, [](int, int) { return true; }));
    t.disk["narrow.bmp"] = testing::writeBmp(blackWhere(8, 8, [](int, int) { return true; }), {});
    EXPECT_EQ(runProgram(t.platform(), Four, " pic.png /c /a"), 1);
    ASSERT_EQ(t.errors().size(), 1u);
    EXPECT_NE(t.errors()[0].find("le module pixmar-png.so, qui lit les images PNG, est "
                                 "introuvable"),
              std::string::npos)
        << t.errors()[0];
    EXPECT_EQ(runProgram(t.platform(), Four, " narrow /c /a"), 0);
    EXPECT_TRUE(t.disk.count("narrow.gfx"));
}

}  // namespace
}  // namespace pixmar
