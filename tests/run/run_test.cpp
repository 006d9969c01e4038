// Whole runs through the driver: the screens, the refusals, Escape, and the
// files both programs write for the usual picture sizes in every scheme.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "BmpWriter.h"
#include "run/CommandLine.h"
#include "run/Driver.h"
#include "run/Options.h"
#include "support/DitheredBlocks.h"
#include "support/GrobDecoder.h"
#include "support/TestPlatform.h"

namespace pixmar {
namespace {

using platform::ScreenMode;
using testing::FileOp;
using testing::TestPlatform;

constexpr LevelSet Four = LevelSet::FourLevels;
constexpr LevelSet Two = LevelSet::TwoLevelsAndPattern;

// File pixel (x, y), counted from the top row, holds palette index
// (x * 7 + y * 13) & 255; the palette is the grey ramp, so that is its grey level.
std::uint8_t fileIndex(int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 13) & 255); }

void addPicture(TestPlatform& t, const std::string& name, int width, int height) {
    t.disk[name] = tools::encodeBmp(tools::makePicture(width, height, fileIndex));
}

bool hasOp(const TestPlatform& t, FileOp::Kind kind) {
    return std::any_of(t.fileOps.begin(), t.fileOps.end(),
                       [&](const FileOp& op) { return op.kind == kind; });
}

void expectClosingScreen(const TestPlatform& t) {
    EXPECT_EQ(t.textRow(0), "Pour les questions,envois de pognon,vous pouvez me contacter " +
                                std::string(19, ' '));
    EXPECT_EQ(t.video().textCells()[0][0].attribute, 0x0F);
    for (int row = 1; row < 25; ++row) EXPECT_EQ(t.textRow(row), std::string(80, ' ')) << row;
    EXPECT_EQ(t.video().cursorRow(), 5);
    EXPECT_EQ(t.video().cursorColumn(), 0);
    EXPECT_EQ(t.video().textAttribute(), 0x07);
    ASSERT_FALSE(t.modeChanges().empty());
    EXPECT_EQ(t.modeChanges().back(), ScreenMode::Text);
}

TEST(Banner, RowsZeroToFourInLightGreenAndNothingElse) {
    for (LevelSet levels : {Four, Two}) {
        for (const char* tail : {"", " ", "      "}) {
            TestPlatform t;
            EXPECT_EQ(runProgram(t.platform(), levels, tail), 0);
            const std::string m(1, '\xB1'), d(1, '\xB2');
            auto shades = [&](int n) {
                std::string s;
                for (int i = 0; i < n; ++i) s += m;
                return s;
            };
            const std::string edge = "  " + d + m + d + shades(64) + d + m + d;
            const std::string pad(8, ' ');  // 72 characters on an 80-column row
            EXPECT_EQ(t.textRow(0), edge + pad);
            EXPECT_EQ(t.textRow(1), "  " + d + shades(10) +
                                        " Pixmar v1.0  -  Conversion PC BMP => HP48 GROB " +
                                        shades(10) + d + pad);
            EXPECT_EQ(t.textRow(2), "  " + d + shades(68) + d + pad);
            EXPECT_EQ(t.textRow(3).substr(0, 8), "  " + d + shades(5));
            EXPECT_EQ(t.textRow(3).substr(66), shades(5) + d + pad);
            EXPECT_EQ(t.textRow(4), edge + pad);
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 72; ++col)
                    ASSERT_EQ(t.video()
                                  .textCells()[static_cast<std::size_t>(row)]
                                              [static_cast<std::size_t>(col)]
                                  .attribute,
                              0x0A);
            EXPECT_EQ(t.textRow(5), std::string(80, ' '));
            EXPECT_EQ(t.video().cursorRow(), 7);
            EXPECT_EQ(t.video().cursorColumn(), 0);
            EXPECT_EQ(t.video().textAttribute(), 0x07);
            EXPECT_TRUE(t.modeChanges().empty());  // the mode is left as it was found
            EXPECT_TRUE(t.fileOps.empty());
        }
    }
}

TEST(Run, CompleteConversionGoesThroughThePhasesInOrder) {
    TestPlatform t;
    addPicture(t, "photo.bmp", 320, 200);
    EXPECT_EQ(runProgram(t.platform(), Four, " photo /c /a"), 0);
    EXPECT_EQ(t.modeChanges(), (std::vector<ScreenMode>{ScreenMode::Graphics, ScreenMode::Text}));
    EXPECT_EQ(t.clickHalfPeriods(), std::vector<int>{400});  // end of the scan; nothing was asked
    EXPECT_TRUE(t.questions().empty());
    // 64,001 scan steps, one search of 64,000 positions, 2 x 99 x 40 digits.
    EXPECT_EQ(t.polls(), 64001u + 64000u + 7920u);
    EXPECT_EQ(t.disk.at("photo.gfx").size(), 7953u);
    EXPECT_TRUE(t.errors().empty());
    expectClosingScreen(t);
    auto ops = t.fileOpsWithout(FileOp::Seek, FileOp::Read);
    const std::vector<FileOp::Kind> kinds = {FileOp::Open, FileOp::Close, FileOp::Open,
                                             FileOp::Close, FileOp::Create};
    ASSERT_GE(ops.size(), kinds.size() + 1);
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(ops[i].kind, kinds[i]) << i;
    EXPECT_EQ(ops.back(), (FileOp{FileOp::Close, "photo.gfx"}));
}

// The canvas pixel the scan leaves at (x, y), x >= 1, as file pixel (column, row),
// for the widths 320 and 640; nullopt where the scan writes nothing.
std::optional<std::pair<int, int>> shownFilePixel(int width, int x, int y) {
    if (width == 320)
        return std::pair{x == 320 ? 0 : x,
                         x == 320 ? y - 1 : y};  // column 0 of row y + 1 shows row y - 1
    if (x == 320) {                              // column 0 of the next row
        int next = y + 1;
        if (next <= 101) return std::pair{0, 2 * next - 1};
        if (next <= 195) return std::pair{0, 2 * next};
        return std::nullopt;
    }
    if (y <= 99) return std::pair{2 * x, 2 * y + 2};
    if (y == 100) return std::pair{2 * x, x <= 64 ? 204 : 202};
    if (y <= 193) return std::pair{2 * x, x <= 64 ? 2 * y + 4 : 2 * y + 3};
    if (y == 194) return std::pair{2 * x, 391};
    return std::nullopt;
}

int levelOf(LevelSet levels, int grey) {
    if (levels == Four) return grey > 150 ? 255 : grey > 100 ? 254 : grey > 70 ? 1 : 0;
    return grey > 150 ? 255 : grey > 100 ? 1 : 0;
}

TEST(Run, BothProgramsWriteThePictureForEveryUsualSizeAndScheme) {
    struct Size {
        int width, height;
    } sizes[] = {{320, 200}, {320, 240}, {640, 400}, {640, 480}};
    const std::size_t lengths[2][4] = {{2672, 5313, 7953, 31713}, {1351, 2672, 3992, 15873}};
    for (LevelSet levels : {Four, Two}) {
        for (const auto& size : sizes) {
            for (int scheme = 1; scheme <= 4; ++scheme) {
                SCOPED_TRACE(::testing::Message()
                             << (levels == Four ? "pixmar " : "pixmar-mono ") << size.width << "x"
                             << size.height << " /" << scheme);
                TestPlatform t;
                t.recordReads = false;
                addPicture(t, "pic.bmp", size.width, size.height);
                // "/a" without "/c" leaves the mono build's 1s for the pattern; "/c /a" makes levels.
                std::string tail = " pic /c /a /" + std::to_string(scheme);
                ASSERT_EQ(runProgram(t.platform(), levels, tail), 0);
                const auto& file = t.disk.at("pic.gfx");
                EXPECT_EQ(file.size(), lengths[levels == Four ? 0 : 1][scheme - 1]);
                auto decoded = testing::decodeGrob(file);
                ASSERT_TRUE(decoded.has_value());

                const int s = scheme == 1 ? 4 : scheme == 4 ? 1 : 2;
                const int rowStep = scheme <= 2 ? 3 : scheme == 3 ? 2 : 1;
                const int rows = 198 / rowStep;
                const int planes = levels == Four ? 2 : 1;
                EXPECT_EQ(decoded->height, rows * planes);
                bool patternSeen = false;
                for (int plane = 0; plane < planes; ++plane) {
                    for (int r = 0; r < rows; ++r) {
                        for (int c = 0; c < 4 * decoded->digitsPerRow; ++c) {
                            int x = 1 + c * s, y = 1 + r * rowStep;
                            auto shown = shownFilePixel(size.width, x, y);
                            int level =
                                shown ? levelOf(levels, fileIndex(shown->first, shown->second)) : 0;
                            if (levels == Two && level == 1) {
                                // The middle level becomes the pattern: 0 where x + y is a multiple of 2s.
                                level = (x + y) % (2 * s) == 0 ? 0 : 255;
                                patternSeen = true;
                            }
                            bool clear = level == 255 ||
                                         (planes == 2 && (plane == 0 ? level == 254 : level == 1));
                            ASSERT_EQ(decoded->bits[static_cast<std::size_t>(plane * rows + r)]
                                                   [static_cast<std::size_t>(c)],
                                      clear ? 0 : 1)
                                << "plane " << plane << " grid " << c << "," << r;
                        }
                    }
                }
                if (levels == Two) {
                    EXPECT_TRUE(patternSeen);
                }
            }
        }
    }
}

// "/5" samples a classic BMP on the grid of "/2" and keeps its first 64 rows
// and 136 columns (131 declared): the file of "/2" cut to the screen.
TEST(Run, TheWholeScreenIsTheTopLeftOfSchemeTwo) {
    for (LevelSet levels : {Four, Two}) {
        SCOPED_TRACE(levels == Four ? "pixmar" : "pixmar-mono");
        std::map<int, std::vector<std::uint8_t>> files;
        for (int scheme : {2, 5}) {
            TestPlatform t;
            t.recordReads = false;
            addPicture(t, "pic.bmp", 320, 200);
            ASSERT_EQ(runProgram(t.platform(), levels, " pic /c /a /" + std::to_string(scheme)), 0);
            files[scheme] = t.disk.at("pic.gfx");
        }
        const int planes = levels == Four ? 2 : 1;
        // 20 bytes of header line and "GROB 131 128 " (13) or "GROB 131 64 " (12),
        // then planes x 64 rows x 34 digits.
        EXPECT_EQ(files[5].size(), levels == Four ? 20u + 13 + 2 * 64 * 34 : 20u + 12 + 64 * 34);
        const auto screen = testing::decodeGrob(files[5]);
        const auto wide = testing::decodeGrob(files[2]);
        ASSERT_TRUE(screen.has_value() && wide.has_value());
        EXPECT_EQ(screen->width, 131);
        EXPECT_EQ(screen->height, 64 * planes);
        EXPECT_EQ(screen->digitsPerRow, 34);
        for (int plane = 0; plane < planes; ++plane)
            for (std::size_t r = 0; r < 64; ++r) {
                const auto& row = wide->bits[static_cast<std::size_t>(plane * 66) + r];
                EXPECT_EQ(screen->bits[static_cast<std::size_t>(plane * 64) + r],
                          std::vector<int>(row.begin(), row.begin() + 136))
                    << "plane " << plane << " row " << r;
            }
    }
}

// "/i" on a picture the scan reads as it is: its palette greys inverted, the
// same file as the picture whose palette holds the inverted greys, with the
// thresholds, the bands of "/c", "/s" and "/d", in both builds.
TEST(Run, InverseTakesTheInvertedPaletteGreys) {
    auto pictureWith = [](bool invertedPalette) {
        auto picture = tools::makePicture(320, 200, fileIndex);
        for (std::size_t k = 0; k < 256; ++k) {
            // Grey (b + g + r) / 3 of entry k is k; inverted, 255 - k.
            const auto g = static_cast<std::uint8_t>(invertedPalette ? 255 - k : k);
            picture.palette[k] = {g, g, g};
        }
        return tools::encodeBmp(picture);
    };
    struct Case {
        LevelSet levels;
        const char* words;
    } cases[] = {
        {Four, "/a"},    {Two, "/a"},    {Four, "/a-2 /g"},
        {Four, "/d"},    {Two, "/d /4"}, {Four, ""},  // the bands asked about, each answered "4"
        {Four, "/s /a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.levels == Four ? "pixmar " : "pixmar-mono ") << c.words);
        std::map<bool, std::vector<std::uint8_t>> files;
        std::map<bool, std::size_t> questions;
        for (bool inverse : {false, true}) {
            TestPlatform t;
            t.recordReads = false;
            t.disk["pic.bmp"] = pictureWith(!inverse);
            t.answerWith(std::string(26, '4'));
            ASSERT_EQ(runProgram(t.platform(), c.levels,
                                 std::string(" pic /c ") + c.words + (inverse ? " /i" : "")),
                      0);
            files[inverse] = t.disk.at("pic.gfx");
            questions[inverse] = t.questions().size();
        }
        EXPECT_EQ(files[true], files[false]);
        EXPECT_EQ(questions[true], questions[false]);
    }
    // Not the file without "/i".
    TestPlatform plain, inverse;
    plain.disk["pic.bmp"] = inverse.disk["pic.bmp"] = pictureWith(false);
    ASSERT_EQ(runProgram(plain.platform(), Four, " pic /c /a"), 0);
    ASSERT_EQ(runProgram(inverse.platform(), Four, " pic /i /a"), 0);
    EXPECT_NE(plain.disk.at("pic.gfx"), inverse.disk.at("pic.gfx"));
}

// "/b" writes NAME.hp in place of NAME.gfx: the object of the same run, to the
// bit, in every scheme of both builds, with and without "/d"; with "/v" the
// PNG of the same picture.
TEST(Run, TheBinaryObjectIsTheObjectOfTheText) {
    for (LevelSet levels : {Four, Two})
        for (int scheme = 1; scheme <= 5; ++scheme)
            for (const char* words : {"/c /a", "/d /v"}) {
                SCOPED_TRACE(::testing::Message() << (levels == Four ? "pixmar " : "pixmar-mono ")
                                                  << words << " /" << scheme);
                std::map<bool, TestPlatform> runs;
                for (bool binary : {false, true}) {
                    TestPlatform& t = runs[binary];
                    t.recordReads = false;
                    addPicture(t, "pic.bmp", 320, 200);
                    ASSERT_EQ(runProgram(t.platform(), levels,
                                         std::string(" pic ") + words + " /" +
                                             std::to_string(scheme) + (binary ? " /b" : "")),
                              0);
                }
                ASSERT_TRUE(runs[true].disk.count("pic.hp"));
                EXPECT_FALSE(runs[true].disk.count("pic.gfx"));
                const std::vector<std::uint8_t>& hp = runs[true].disk.at("pic.hp");
                const std::vector<std::uint8_t>& gfx = runs[false].disk.at("pic.gfx");
                const auto binary = testing::decodeBinaryGrob(hp);
                const auto text = testing::decodeGrob(gfx);
                ASSERT_TRUE(binary.has_value() && text.has_value());
                EXPECT_EQ(binary->width, text->width);
                EXPECT_EQ(binary->height, text->height);
                EXPECT_EQ(binary->bits, text->bits);
                // 8 header bytes, 10 of prolog and fields, the body's digits
                // two to a byte: the text has the same digits after its 33 or
                // so bytes of header and object line.
                const std::size_t digits = static_cast<std::size_t>(text->height) *
                                           static_cast<std::size_t>(text->digitsPerRow);
                EXPECT_EQ(hp.size(), 18 + digits / 2);
                if (std::string(words).find("/v") != std::string::npos) {
                    EXPECT_EQ(runs[true].disk.at("pic.hp.png"), runs[false].disk.at("pic.gfx.png"));
                }
            }
}

// The planes of a decoded file against the level each sampled page position
// must hold, for a scheme whose grid stays inside columns 1 to 319.
void expectLevels(const TestPlatform& t, const std::string& file, LevelSet levels, int scheme,
                  const std::function<int(int, int)>& levelAt) {
    auto decoded = testing::decodeGrob(t.disk.at(file));
    ASSERT_TRUE(decoded.has_value());
    const int s = scheme == 1 ? 4 : 2;
    const int rowStep = scheme <= 2 ? 3 : 2;
    const int rows = 198 / rowStep;
    const int planes = levels == Four ? 2 : 1;
    ASSERT_EQ(decoded->height, rows * planes);
    for (int plane = 0; plane < planes; ++plane)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 4 * decoded->digitsPerRow; ++c) {
                int level = levelAt(1 + c * s, 1 + r * rowStep);
                bool clear =
                    level == 255 || (planes == 2 && (plane == 0 ? level == 254 : level == 1));
                ASSERT_EQ(decoded->bits[static_cast<std::size_t>(plane * rows + r)]
                                       [static_cast<std::size_t>(c)],
                          clear ? 0 : 1)
                    << "plane " << plane << " at page " << 1 + c * s << "," << 1 + r * rowStep;
            }
}

int patternAt(int x, int y, int columnStep) { return (x + y) % (2 * columnStep) == 0 ? 0 : 255; }

TEST(Run, EveryOptionGivesTheFileItImplies) {
    // Pictures 320 wide: page pixel (x, y), 1 <= x <= 319, shows file pixel (x, y).
    // The palette is the grey ramp unless a case says otherwise, so an index is its grey level.
    auto bands = [](int x, int) -> std::uint8_t {
        return x < 80 ? 0 : x < 160 ? 30 : x < 240 ? 120 : 255;
    };
    auto ramp = [](int x, int y) -> std::uint8_t {
        return static_cast<std::uint8_t>((x + 3 * y) & 255);
    };
    // Isolated black pixels on white, for the thickening.
    auto dots = [](int x, int y) -> std::uint8_t { return x % 16 == 5 && y % 12 == 6 ? 0 : 255; };
    auto four = [](int g, int off) {
        return g > 150 + off ? 255 : g > 100 + off ? 254 : g > 70 + off ? 1 : 0;
    };
    auto two = [](int g, int off) { return g > 150 + off ? 255 : g > 100 + off ? 1 : 0; };
    auto classGrey = [](int index) {
        // This case's palette gives entries 0..5 these greys. "/s" makes the class
        // the entry's grey / 50; "/c" then reads the grey of entry "class".
        const int greys[] = {10, 80, 110, 160, 40, 200};
        int grey = index < 6 ? greys[index] : index;
        return greys[grey / 50];
    };

    struct Case {
        const char* what;
        LevelSet levels;
        std::string tail;
        std::function<std::uint8_t(int, int)> picture;
        std::string answers;
        std::function<int(int, int)> levelAt;  // the level at a sampled page position
        bool classPalette = false;
    } cases[] = {
        {"offset -90", Four, " pic /c /a-3", ramp, "",
         [&](int x, int y) { return four(ramp(x, y), -90); }},
        {"offset +20, scheme 1", Four, " pic /c /a4 /1", ramp, "",
         [&](int x, int y) { return four(ramp(x, y), 20); }},
        {"offset -30 and the exchange", Four, " pic /c /a0 /g", ramp, "",
         [&](int x, int y) {
             int v = four(ramp(x, y), -30);
             return v == 0 ? 1 : v == 1 ? 0 : v;
         }},
        {"mono, offset +10: 1 becomes the pattern unasked", Two, " pic /c /a3 /2", ramp, "",
         [&](int x, int y) {
             int v = two(ramp(x, y), 10);
             return v == 1 ? patternAt(x, y, 2) : v;
         }},
        {"classes then grey levels", Four, " pic /s /c /a", ramp, "",
         [&](int x, int y) { return four(classGrey(ramp(x, y)), 0); }, true},
        {"thickening", Four, " pic /c /a /t", dots, "",
         [&](int x, int y) {
             // Above, left and above-left of a black step go black; the step on
             // the left then writes its own value again, the row above stays.
             bool black = dots(x, y) == 0 || dots(x, y + 1) == 0 || dots(x + 1, y + 1) == 0;
             return black ? 0 : 255;
         }},
        {"bands answered from the script", Four, " pic /c", bands, "123",
         // Bands 0, 3, 12 and 25: 3 is asked first (it comes first in a row), then 12, then 25.
         [&](int x, int y) {
             int g = bands(x, y);
             return g == 0 ? 0 : g == 30 ? 255 : g == 120 ? 254 : 1;
         }},
        {"bands in blocks", Four, " pic /c /p /1", bands, "4x21",
         // Under "/p" the unrecognised "x" leaves 69, which is asked again and answered "2".
         [&](int x, int y) {
             int g = bands(x, y);
             return g == 0 ? 0 : g == 30 ? 0 : g == 120 ? 254 : 255;
         }},
        {"mono bands, the pattern in blocks", Two, " pic /c /p", bands, "231",
         [&](int x, int y) {
             int g = bands(x, y);
             return g == 0 ? 0 : g == 30 ? patternAt(x, y, 2) : g == 120 ? 0 : 255;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestPlatform t;
        t.recordReads = false;
        auto picture = tools::makePicture(320, 200, c.picture);
        if (c.classPalette) {
            const std::uint8_t greys[] = {10, 80, 110, 160, 40, 200};
            for (std::size_t k = 0; k < 6; ++k) picture.palette[k] = {greys[k], greys[k], greys[k]};
        }
        t.disk["pic.bmp"] = tools::encodeBmp(picture);
        t.answerWith(c.answers);
        ASSERT_EQ(runProgram(t.platform(), c.levels, c.tail), 0);
        EXPECT_EQ(t.questions().size(), c.answers.size());
        int scheme = readOptions(commandLineFromText(c.tail).tail).sizeScheme;
        expectLevels(t, "pic.gfx", c.levels, scheme, c.levelAt);
    }
}

struct SchemeSteps {
    int number, columnStep, rowStep;
};
constexpr SchemeSteps Schemes[] = {{1, 4, 3}, {2, 2, 3}, {3, 2, 2}, {4, 1, 1}, {5, 2, 3}};

// A 320-wide picture drawn on the output raster: `blockValue` gives the index of
// each 4 x 4 block of grid pixels. File pixel (x, y), x >= 1, lands on page pixel
// (x, y), grid pixel ((x - 1) / columnStep, (y - 1) / rowStep); file column 0
// lands on page column 0 two rows lower, which only scheme 4 samples, as grid
// column 319 of grid row y.
std::vector<std::uint8_t> rasterPicture(const SchemeSteps& s,
                                        const std::function<std::uint8_t(int, int)>& blockValue) {
    return tools::encodeBmp(tools::makePicture(320, 200, [&](int x, int y) {
        const int column = x == 0 ? 319 : (x - 1) / s.columnStep;
        const int row = x == 0 ? y : (y < 1 ? 0 : (y - 1) / s.rowStep);
        return blockValue(column / 4, row / 4);
    }));
}

// Flat grey patches, each on whole 4 x 4 blocks of output pixels
// (support/DitheredBlocks.h), in every scheme of both builds.
TEST(DitheredRun, EveryBlockOfAFlatPatchHoldsItsShareOfTheUpperLevel) {
    struct Case {
        LevelSet levels;
        const char* words;
        bool exchanged;  // "/g": 0 and 1 trade places after the dithering
    } cases[] = {{Four, "/d", false}, {Two, "/d", false}, {Four, "/d /g", true}};
    for (const auto& c : cases) {
        auto exchange = [&](int level) {
            return !c.exchanged ? level : level == 0 ? 1 : level == 1 ? 0 : level;
        };
        for (const auto& s : Schemes) {
            SCOPED_TRACE(::testing::Message() << (c.levels == Four ? "pixmar " : "pixmar-mono ")
                                              << c.words << " /" << s.number);
            TestPlatform t;
            t.recordReads = false;
            t.disk["pic.bmp"] = rasterPicture(s, [&](int bx, int by) {
                return static_cast<std::uint8_t>(testing::patchAt(c.levels, bx, by).grey);
            });
            ASSERT_EQ(runProgram(t.platform(), c.levels,
                                 std::string(" pic ") + c.words + " /" + std::to_string(s.number)),
                      0);
            EXPECT_TRUE(t.questions().empty());
            const auto levels = testing::decodedLevels(t.disk.at("pic.gfx"), c.levels);
            ASSERT_FALSE(levels.empty());
            EXPECT_TRUE(testing::blocksHoldTheirShare(levels, c.levels, levels[0].size() / 4,
                                                      levels.size() / 4, exchange));
        }
    }
}

// "/e" on flat patches in every scheme of both builds: only final levels, no
// question, a mean tone within a sixteenth of a level step of the grey (for
// greys away from a level's tone: within a fifth of a step of one, dropping two
// eighths of the error makes the level itself), and the first pixels of a flat
// 128 as worked out by hand: pixmar 254 (u 128, err -42, q -5), 1 (u 123,
// q 4), 1 (u 127, q 5), 254 (u 137); pixmar-mono 255 (u 128, err -127,
// q -15), 0 (u 113, q 14), 0 (u 127, q 15), 255 (u 157).
TEST(DiffusedRun, FlatPatchesKeepTheirToneAndTheFirstPixelsAreWorkedOut) {
    struct Case {
        LevelSet levels;
        int grey;
    } cases[] = {{Four, 40}, {Four, 128}, {Four, 210}, {Two, 100}, {Two, 128}, {Two, 160}};
    for (const auto& c : cases)
        for (const auto& s : Schemes) {
            SCOPED_TRACE(::testing::Message() << (c.levels == Four ? "pixmar" : "pixmar-mono")
                                              << " grey " << c.grey << " /" << s.number);
            TestPlatform t;
            t.recordReads = false;
            t.disk["pic.bmp"] = rasterPicture(s, [&](int, int) { return std::uint8_t(c.grey); });
            ASSERT_EQ(runProgram(t.platform(), c.levels, " pic /e /" + std::to_string(s.number)),
                      0);
            EXPECT_TRUE(t.questions().empty());
            const auto levels = testing::decodedLevels(t.disk.at("pic.gfx"), c.levels);
            ASSERT_FALSE(levels.empty());
            const int span = c.levels == Four ? 85 : 255;
            double sum = 0;
            std::size_t count = 0;
            for (const auto& row : levels)
                for (int level : row) {
                    const int tone = level == 0 ? 0 : level == 1 ? 85 : level == 254 ? 170 : 255;
                    ASSERT_TRUE(c.levels == Four || level == 0 || level == 255) << level;
                    sum += tone;
                    ++count;
                }
            EXPECT_NEAR(sum / static_cast<double>(count), c.grey, span / 16.0);
            if (c.grey == 128) {
                const std::vector<int> first(levels[0].begin(), levels[0].begin() + 4);
                EXPECT_EQ(first, c.levels == Four ? (std::vector<int>{254, 1, 1, 254})
                                                  : (std::vector<int>{255, 0, 0, 255}));
            }
        }
}

// "/e" among the other options, on a ramp: "/g" exchanges black and dark grey
// after it; an offset shifts the greys as a brighter picture would; it wins
// over "/d"; "/p" adds nothing (the block pass runs once either way); "/s"
// and "/t" have no effect; and it is not the file of "/d".
TEST(DiffusedRun, AmongTheOtherOptions) {
    auto ramp = [](int shift) {
        return tools::encodeBmp(tools::makePicture(320, 200, [shift](int x, int y) {
            return static_cast<std::uint8_t>(std::min(255, (x / 2 + y / 3) % 166 + shift));
        }));
    };
    auto run = [](LevelSet levels, const std::vector<std::uint8_t>& picture,
                  const std::string& words) {
        TestPlatform t;
        t.recordReads = false;
        t.disk["pic.bmp"] = picture;
        EXPECT_EQ(runProgram(t.platform(), levels, " pic " + words), 0);
        EXPECT_TRUE(t.questions().empty()) << words;
        return t.disk.at("pic.gfx");
    };
    for (LevelSet levels : {Four, Two}) {
        SCOPED_TRACE(levels == Four ? "pixmar" : "pixmar-mono");
        const auto plain = run(levels, ramp(0), "/e");
        EXPECT_EQ(run(levels, ramp(90), "/e"), run(levels, ramp(0), "/e /a-3"));
        EXPECT_EQ(run(levels, ramp(0), "/e /d"), plain);
        EXPECT_EQ(run(levels, ramp(0), "/d /e"), plain);
        EXPECT_EQ(run(levels, ramp(0), "/e /p"), plain);
        EXPECT_EQ(run(levels, ramp(0), "/e /s /t"), plain);
        EXPECT_NE(run(levels, ramp(0), "/d"), plain);
        // In pixmar-mono a black made 1 by "/g" becomes the pattern later.
        if (levels == Two) continue;
        auto a = testing::decodedLevels(plain, levels);
        const auto g = testing::decodedLevels(run(levels, ramp(0), "/e /g"), levels);
        for (auto& row : a)
            for (int& level : row) level = level == 0 ? 1 : level == 1 ? 0 : level;
        EXPECT_EQ(g, a);
    }
}

// "/t" after the dithering: in scheme 4 every page pixel is a sample, and each
// dark grey pixel of a flat grey 42 (7 of 16) has a black one directly below it,
// written later in the scan, which blackens it. In the other schemes the three
// neighbours lie in the pixel's own sampling cell or are written again later, so
// the samples are what "/d" alone gives.
TEST(DitheredRun, ThickeningActsOnTheDitheredBlack) {
    for (const auto& s : Schemes) {
        SCOPED_TRACE(s.number);
        std::map<bool, std::vector<std::uint8_t>> files;
        for (bool thicken : {false, true}) {
            TestPlatform t;
            t.recordReads = false;
            t.disk["pic.bmp"] = rasterPicture(s, [](int, int) { return std::uint8_t{42}; });
            ASSERT_EQ(runProgram(t.platform(), Four,
                                 std::string(" pic /d") + (thicken ? " /t /" : " /") +
                                     std::to_string(s.number)),
                      0);
            files[thicken] = t.disk.at("pic.gfx");
        }
        if (s.number != 4) {
            EXPECT_EQ(files[true], files[false]);
            continue;
        }
        const auto levels = testing::decodedLevels(files[true], Four);
        ASSERT_EQ(levels.size(), 198u);
        for (std::size_t r = 0; r < levels.size(); ++r)
            for (std::size_t c = 0; c < 318; ++c)  // the declared width; 318, 319 are spare
                ASSERT_EQ(levels[r][c], 0) << c << "," << r;
        // Without "/t", 8 of the 16 pixels of a block are dark grey: 42 x 32 /
        // 85 = 15.8, above the odd numbers 1 to 15, the entries 0 to 7.
        const auto plain = testing::decodedLevels(files[false], Four);
        int darkGrey = 0;
        for (std::size_t r = 0; r < 4; ++r)
            darkGrey += static_cast<int>(std::count(plain[r].begin(), plain[r].begin() + 4, 1));
        EXPECT_EQ(darkGrey, 8);
    }
}

// "/d" brings "/c" and "/a" with it: the same file, screens, clicks, polls and
// questions (none, even for the 1s that "/g" makes in pixmar-mono) as "/d /c /a";
// the level colours from the start of the scan; and not the file of the thresholds.
TEST(DitheredRun, AloneItBehavesAsWithCAndA) {
    struct Outcome {
        std::optional<std::vector<std::uint8_t>> file;
        std::uint64_t polls;
        std::vector<int> clicks;
        std::vector<std::string> questions;
        platform::Canvas canvas;
    };
    auto run = [](LevelSet levels, const std::string& words, std::uint64_t escapeAt) {
        TestPlatform t;
        t.recordReads = false;
        addPicture(t, "pic.bmp", 320, 200);
        if (escapeAt) t.pressAtPoll(escapeAt, 27);
        EXPECT_EQ(runProgram(t.platform(), levels, " pic " + words), 0);
        std::optional<std::vector<std::uint8_t>> file;
        if (t.disk.count("pic.gfx")) file = t.disk.at("pic.gfx");
        return Outcome{file, t.polls(), t.clickHalfPeriods(), t.questions(), t.canvas()};
    };
    auto expectSame = [](const Outcome& a, const Outcome& b) {
        EXPECT_EQ(a.file, b.file);
        EXPECT_EQ(a.polls, b.polls);
        EXPECT_EQ(a.clicks, b.clicks);
        EXPECT_EQ(a.questions, b.questions);
        EXPECT_TRUE(a.questions.empty());
        EXPECT_EQ(a.canvas.page, b.canvas.page);
        EXPECT_EQ(a.canvas.palette, b.canvas.palette);
    };
    for (LevelSet levels : {Four, Two}) {
        const char* program = levels == Four ? "pixmar " : "pixmar-mono ";
        for (const std::string words : {"/1", "/4", "/g /1", "/g /4"}) {
            SCOPED_TRACE(program + words);
            const Outcome alone = run(levels, "/d " + words, 0);
            ASSERT_TRUE(alone.file.has_value());
            expectSame(alone, run(levels, "/c /a /d " + words, 0));
            const Outcome thresholds = run(levels, "/c /a " + words, 0);
            EXPECT_NE(alone.file, thresholds.file);
        }
        // Escape halfway through the scan leaves the page as it was then shown.
        SCOPED_TRACE(std::string(program) + "escaped");
        const Outcome alone = run(levels, "/d", 30000);
        EXPECT_FALSE(alone.file.has_value());
        expectSame(alone, run(levels, "/c /a /d", 30000));
        EXPECT_EQ(alone.canvas.palette[1],
                  levels == Four ? (platform::Rgb6{30, 20, 0}) : (platform::Rgb6{40, 30, 0}));
        EXPECT_EQ(alone.canvas.palette[255], (platform::Rgb6{60, 50, 0}));
    }
}

TEST(Run, RefusalsStopWithAMessageAndWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(TestPlatform&)> prepare;
        std::string tail;
        const char* says;
    } cases[] = {
        {"missing picture", [](TestPlatform&) {}, " photo /c /a", "\u00AB photo.bmp \u00BB"},
        // Neither photo.bmp nor photo.bmp.bmp: both are named, the one typed first.
        {"name with its extension", [](TestPlatform&) {}, " photo.bmp",
         "\u00AB photo.bmp \u00BB : fichier ou r\u00E9pertoire introuvable. Il n'existe pas "
         "non plus de fichier "
         "\u00AB photo.bmp.bmp \u00BB."},
        {"picture of no format read",
         [](TestPlatform& t) { t.disk["photo.png"] = std::vector<std::uint8_t>(2000, 'x'); },
         " photo.png", "\u00AB photo.png \u00BB n'est pas une image BMP, PNG"},
        {"not a picture",
         [](TestPlatform& t) { t.disk["photo.bmp"] = std::vector<std::uint8_t>(2000, 'x'); },
         " photo", "n'est pas une image BMP"},
        {"truncated picture",
         [](TestPlatform& t) {
             addPicture(t, "photo.bmp", 320, 200);
             t.disk["photo.bmp"].resize(60000);
         },
         " photo /c /a", "il fait 60000 octets, alors que ses dimensions en demandent 65078"},
        {"two names differing by case",
         [](TestPlatform& t) {
             addPicture(t, "Photo.bmp", 320, 200);
             addPicture(t, "photo.BMP", 320, 200);
         },
         " photo", "ambigu"},
        // Checked before the scan: no question is asked first.
        {"output cannot be created",
         [](TestPlatform& t) {
             addPicture(t, "photo.bmp", 320, 200);
             t.outputCheckFailure = platform::FileError::IsFifo;
         },
         " photo", "Impossible de cr\u00E9er le fichier \u00AB photo.gfx \u00BB : c'est un tube"},
        {"output would be the picture",
         [](TestPlatform& t) {
             addPicture(t, "photo.bmp", 320, 200);
             t.links["photo.gfx"] = "photo.bmp";
         },
         " photo /c /a", "serait l'image elle-m\u00EAme"},
        // The binary object is refused the same way.
        {"binary object cannot be created",
         [](TestPlatform& t) {
             addPicture(t, "photo.bmp", 320, 200);
             t.outputCheckFailure = platform::FileError::IsFifo;
         },
         " photo /b", "Impossible de cr\u00E9er le fichier \u00AB photo.hp \u00BB : c'est un tube"},
        {"binary object would be the picture",
         [](TestPlatform& t) {
             addPicture(t, "photo.bmp", 320, 200);
             t.links["photo.hp"] = "photo.bmp";
         },
         " photo /c /a /b", "\u00AB photo.hp \u00BB serait l'image elle-m\u00EAme"},
    };
    for (const auto& c : cases) {
        for (LevelSet levels : {Four, Two}) {
            TestPlatform t;
            c.prepare(t);
            auto before = t.disk;
            EXPECT_EQ(runProgram(t.platform(), levels, c.tail), 1) << c.what;
            ASSERT_EQ(t.errors().size(), 1u) << c.what;
            EXPECT_NE(t.errors()[0].find(c.says), std::string::npos) << t.errors()[0];
            EXPECT_FALSE(hasOp(t, FileOp::Create)) << c.what;
            EXPECT_TRUE(t.questions().empty()) << c.what;
            EXPECT_TRUE(t.clicks().empty()) << c.what;  // stopped before the scan
            EXPECT_EQ(t.disk, before) << c.what;
            EXPECT_FALSE(t.openFile().has_value());
            EXPECT_EQ(t.modeChanges().back(), ScreenMode::Text);
        }
    }
}

TEST(Run, OutputFailuresComeAfterTheClosingScreen) {
    for (bool full : {false, true}) {
        TestPlatform t;
        addPicture(t, "photo.bmp", 320, 200);
        if (full)
            t.diskSpace = 1000;
        else
            t.createFailure = platform::FileError::AccessDenied;
        EXPECT_EQ(runProgram(t.platform(), Four, " photo /c /a"), 1);
        expectClosingScreen(t);
        ASSERT_EQ(t.errors().size(), 1u);
        EXPECT_NE(t.errors()[0].find("\u00AB photo.gfx \u00BB"), std::string::npos);
        EXPECT_NE(t.errors()[0].find(full ? "plus de place" : "acc\u00E8s refus\u00E9"),
                  std::string::npos)
            << t.errors()[0];
        // The test disk is written as it goes: what it holds is cut short.
        if (full) {
            EXPECT_TRUE(t.errors()[0].ends_with("; le fichier est incomplet.")) << t.errors()[0];
        }
    }
}

TEST(Run, EscapeEndsTheRunWithExitZero) {
    // Escape at the 1,000th poll is inside the scan: no click, no output.
    TestPlatform scan;
    addPicture(scan, "photo.bmp", 320, 200);
    scan.pressAtPoll(1000, 27);
    EXPECT_EQ(runProgram(scan.platform(), Four, " photo /c /a"), 0);
    expectClosingScreen(scan);
    EXPECT_TRUE(scan.clicks().empty());
    EXPECT_FALSE(hasOp(scan, FileOp::Create));
    EXPECT_FALSE(scan.openFile().has_value());  // closed at the end of the run

    // Escape at the 11th digit: the header, the object line and 10 digits stay.
    TestPlatform output;
    addPicture(output, "photo.bmp", 320, 200);
    output.pressAtPoll(64001u + 64000u + 11u, 27);
    EXPECT_EQ(runProgram(output.platform(), Four, " photo /c /a"), 0);
    expectClosingScreen(output);
    EXPECT_EQ(output.disk.at("photo.gfx").size(), 33u + 10u);
    EXPECT_TRUE(output.errors().empty());
}

TEST(Run, EndOfInputWhileAnAnswerIsAwaitedWritesNothing) {
    TestPlatform t;
    addPicture(t, "photo.bmp", 320, 200);
    t.answerWith("1");  // the first question is answered, the second is not
    EXPECT_EQ(runProgram(t.platform(), Four, " photo"), 1);
    EXPECT_EQ(t.questions().size(), 2u);
    EXPECT_FALSE(hasOp(t, FileOp::Create));
    ASSERT_EQ(t.errors().size(), 1u);
    EXPECT_NE(t.errors()[0].find("entr\u00E9e standard"), std::string::npos);
}

TEST(Run, ACompletedRunTellsWhatItWrote) {
    struct Case {
        LevelSet levels;
        std::string tail;
        std::string summary;
    } cases[] = {
        // Widths and rows per plane of the four schemes; lengths as above.
        {Four, " photo /c /a",
         "\u00AB photo.gfx \u00BB \u00E9crit : GROB 154 \u00D7 99, 2 plans, 7953 octets."},
        {Four, " photo /c /a /1",
         "\u00AB photo.gfx \u00BB \u00E9crit : GROB 77 \u00D7 66, 2 plans, 2672 octets."},
        {Four, " photo /c /a /4",
         "\u00AB photo.gfx \u00BB \u00E9crit : GROB 318 \u00D7 198, 2 plans, 31713 octets."},
        {Two, " photo /c /a /2",
         "\u00AB photo.gfx \u00BB \u00E9crit : GROB 154 \u00D7 66, 1 plan, 2672 octets."},
        {Two, " photo /c /a /v",
         "\u00AB photo.gfx \u00BB \u00E9crit : GROB 154 \u00D7 99, 1 plan, 3992 octets ; image "
         "\u00AB photo.gfx.png \u00BB."},
    };
    for (const Case& c : cases) {
        TestPlatform t;
        t.recordReads = false;
        addPicture(t, "photo.bmp", 320, 200);
        EXPECT_EQ(runProgram(t.platform(), c.levels, c.tail), 0) << c.tail;
        EXPECT_EQ(t.summaries(), std::vector<std::string>{c.summary}) << c.tail;
        EXPECT_TRUE(t.errors().empty()) << c.tail;
        EXPECT_EQ(t.disk.count("photo.gfx.png"), c.tail.ends_with("/v") ? 1u : 0u) << c.tail;
    }
}

TEST(Run, WordsWithoutOptionAreToldAsTypedBeforeTheRunGoesOn) {
    const std::string notAnOption =
        " \u00BB n'est pas une option : les options commencent par \u00AB / \u00BB";
    struct Case {
        std::string text;
        std::vector<std::string> errors;
    } cases[] = {
        {" photo -C /c /Z", {"\u00AB -C" + notAnOption, "option inconnue \u00AB /Z \u00BB"}},
        {"   photo    Extra\x1b  /a", {"\u00AB Extra\\x1B" + notAnOption}},
        // The words are those after the name, however long it is.
        {" " + std::string(200, 'p') + " -c", {"\u00AB -c" + notAnOption}},
        {" photo /c /a", {}},
    };
    for (const Case& c : cases) {
        TestPlatform t;
        t.recordReads = false;
        // No picture: the words are told, then the picture is refused.
        runProgram(t.platform(), Four, c.text);
        ASSERT_FALSE(t.errors().empty()) << c.text;
        EXPECT_EQ(std::vector<std::string>(t.errors().begin(), t.errors().end() - 1), c.errors)
            << c.text;
    }
}

TEST(Run, NoSummaryWithoutACompletedFile) {
    struct Case {
        const char* what;
        std::function<void(TestPlatform&)> prepare;
        const char* tail;
    } cases[] = {
        {"banner", [](TestPlatform&) {}, ""},
        {"refused picture", [](TestPlatform&) {}, " photo /c /a"},
        {"Escape in the output",
         [](TestPlatform& t) {
             addPicture(t, "photo.bmp", 320, 200);
             t.pressAtPoll(64001u + 64000u + 11u, 27);
         },
         " photo /c /a /v"},
        {"disk full",
         [](TestPlatform& t) {
             addPicture(t, "photo.bmp", 320, 200);
             t.diskSpace = 1000;
         },
         " photo /c /a /v"},
        {"no answer", [](TestPlatform& t) { addPicture(t, "photo.bmp", 320, 200); }, " photo"},
    };
    for (const Case& c : cases) {
        TestPlatform t;
        t.recordReads = false;
        c.prepare(t);
        runProgram(t.platform(), Four, c.tail);
        EXPECT_TRUE(t.summaries().empty()) << c.what;
        EXPECT_FALSE(t.disk.count("photo.gfx.png")) << c.what;
    }
}

}  // namespace
}  // namespace pixmar

namespace pixmar {
namespace {

// A batch on the in-memory platform: each picture told before it starts, in
// order; a missing one fails, one ended by Escape is neither written nor
// failed; the summary counts them, and the exit code is 1 for the failure.
TEST(Batch, EachPictureInTurnAndASummaryOfThem) {
    testing::TestPlatform t;
    t.recordReads = false;
    addPicture(t, "one.bmp", 320, 200);
    addPicture(t, "three.bmp", 320, 200);
    addPicture(t, "four.bmp", 320, 200);
    CommandLine line = commandLineFromArguments(
        {"one", "two.bmp", "/c", "three.bmp", "four.bmp", "/a"},
        [](std::string_view name) { return name != "/c" && name != "/a"; });
    EXPECT_EQ(line.morePictures, (std::vector<std::string>{"two.bmp", "three.bmp", "four.bmp"}));
    std::vector<std::string> started;
    EXPECT_EQ(runProgram(t.platform(), Four, line, nullptr,
                         [&](const std::string& name) { started.push_back(name); }),
              1);
    EXPECT_EQ(started, (std::vector<std::string>{"one", "two.bmp", "three.bmp", "four.bmp"}));
    EXPECT_TRUE(t.disk.count("one.gfx"));
    EXPECT_TRUE(t.disk.count("four.gfx"));
    EXPECT_FALSE(t.disk.count("two.gfx"));
    ASSERT_EQ(t.errors().size(), 1u);
    EXPECT_NE(t.errors()[0].find("two.bmp"), std::string::npos);
    ASSERT_FALSE(t.summaries().empty());
    EXPECT_EQ(t.summaries().back(), "4 images : 3 \u00E9crites, 1 en \u00E9chec.");

    // The same without "/a": every picture asks, Escape ends "one" alone.
    testing::TestPlatform u;
    u.recordReads = false;
    addPicture(u, "one.bmp", 320, 200);
    addPicture(u, "three.bmp", 320, 200);
    u.answerWith("\x1b" + std::string(200, '1'));
    EXPECT_EQ(runProgram(u.platform(), Four,
                         commandLineFromArguments({"one", "three.bmp", "/c"},
                                                  [](std::string_view n) { return n != "/c"; })),
              0);
    EXPECT_FALSE(u.disk.count("one.gfx"));
    EXPECT_TRUE(u.disk.count("three.gfx"));
    EXPECT_EQ(u.summaries().back(),
              "2 images : 1 \u00E9crite, 0 en \u00E9chec, 1 arr\u00EAt\u00E9e par \u00C9chap.");
}

}  // namespace
}  // namespace pixmar
