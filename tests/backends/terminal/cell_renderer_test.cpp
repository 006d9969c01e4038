#include "backends/terminal/CellRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/Texts.h"

namespace {

using pixmar::platform::Canvas;
using pixmar::platform::CellLayout;
using pixmar::platform::CellRenderer;
using pixmar::platform::ColourDepth;
using pixmar::platform::Question;
using pixmar::platform::Rgb6;
using pixmar::platform::Rgb8;

constexpr const char* SyncBegin = "\x1b[?2026h";
constexpr const char* SyncEnd = "\x1b[?2026l";

// A terminal of 8 x 4 cells holds a picture of 8 x 3 cells above its status
// row: 8 x 6 picture pixels, each 40 page pixels across and 33 or 34 down
// (row spans 0-32, 33-65, 66-99, 100-132, 133-165, 166-199).
constexpr int SmallColumns = 8;
constexpr int SmallRows = 4;

std::unique_ptr<Canvas> blankCanvas() {
    auto canvas = std::make_unique<Canvas>();
    canvas->palette[1] = Rgb6{63, 63, 63};
    canvas->palette[2] = Rgb6{0, 0, 63};
    canvas->palette[3] = Rgb6{63, 0, 0};  // the highlight
    canvas->palette[4] = Rgb6{62, 0, 0};  // a red that is not the highlight
    canvas->palette[5] = Rgb6{32, 32, 32};
    return canvas;
}

// A renderer on the small terminal and the canvas it draws.
struct SmallTerminal {
    explicit SmallTerminal(ColourDepth depth = ColourDepth::TrueColour) : renderer(depth) {
        renderer.resize(SmallColumns, SmallRows);
    }
    std::string frame() {
        std::string out;
        renderer.render(*canvas, out);
        return out;
    }
    std::unique_ptr<Canvas> canvas = blankCanvas();
    CellRenderer renderer;
};

void fill(Canvas& canvas, int x0, int y0, int x1, int y1, std::uint8_t value) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) canvas.putPixel(x, y, value);
}

// The page's proportions on the screen, 8 : 5: with cells of 1 x 2 each
// half block is square, width * 5 / 16 rows.
TEST(FitPictureTest, TheLargestPictureOfThePagesProportionsAboveTheStatusRow) {
    using pixmar::platform::CellShape;
    struct Case {
        int columns, rows;
        CellShape cell;
        CellLayout expected;
    } cases[] = {
        // 23 rows free: 23 * 16 / 5 = 73 columns, 73 * 5 / 16 = 22.8 -> 23 rows.
        {80, 24, {}, {3, 0, 73, 23}},
        // 39 rows free would take 124 columns: the width decides, 120 * 5 / 16 = 37.5 -> 38.
        {120, 40, {}, {0, 0, 120, 38}},
        // Narrow and tall: 40 * 5 / 16 = 12.5 -> 13 rows, centred in 59.
        {40, 60, {}, {0, 23, 40, 13}},
        {8, 4, {}, {0, 0, 8, 3}},
        // Cells of 10 x 22 pixels, taller than 1 x 2: 120 * 10 * 5 / (8 * 22) = 34.1 rows.
        {120, 40, {10, 22}, {0, 2, 120, 34}},
        // Cells of 8 x 16 are 1 x 2.
        {120, 40, {8, 16}, {0, 0, 120, 38}},
        // Degenerate sizes still give one cell.
        {1, 1, {}, {0, 0, 1, 1}},
        {0, 0, {}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const CellLayout got = pixmar::platform::fitPicture(c.columns, c.rows, 1, c.cell);
        EXPECT_EQ(got, c.expected) << c.columns << " x " << c.rows;
        // On the screen, within one row of 320 : 200.
        if (c.columns >= 40) {
            const double oneRowMore =
                static_cast<double>(got.width * c.cell.width) / ((got.height + 1) * c.cell.height);
            EXPECT_LE(oneRowMore, 1.6);
            EXPECT_GE(
                static_cast<double>(got.width * c.cell.width) / ((got.height - 1) * c.cell.height),
                1.6);
        }
    }
}

TEST(ColourCodeTest, EachDepthHasItsCodes) {
    struct Case {
        Rgb8 colour;
        ColourDepth depth;
        std::uint32_t foreground, background;
    } cases[] = {
        {{255, 0, 0}, ColourDepth::TrueColour, 0xFF0000, 0xFF0000},
        // Cube: 16 + 36 r + 6 g + b.
        {{255, 0, 0}, ColourDepth::Colours256, 196, 196},
        {{0, 0, 0}, ColourDepth::Colours256, 16, 16},
        {{95, 135, 255}, ColourDepth::Colours256, 16 + 36 * 1 + 6 * 2 + 5, 16 + 36 * 1 + 6 * 2 + 5},
        // Mid grey is nearer the ramp (level 128 = 232 + 12) than the cube (135).
        {{128, 128, 128}, ColourDepth::Colours256, 244, 244},
        // 16 colours: pure red is nearer dark red (170, 0, 0) than light red (255, 85, 85).
        {{255, 0, 0}, ColourDepth::Colours16, 1, 1},
        // White is bright white in the foreground, grey in the background (8 only).
        {{255, 255, 255}, ColourDepth::Colours16, 15, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pixmar::platform::foregroundCode(c.colour, c.depth), c.foreground);
        EXPECT_EQ(pixmar::platform::backgroundCode(c.colour, c.depth), c.background);
    }
}

TEST(CellRendererTest, PicturePixelsAverageTheirPagePixels) {
    SmallTerminal t;
    CellRenderer& renderer = t.renderer;
    // Left half white, right half blue; the first picture pixel half white,
    // half black: (255 * 20 * 33 + 1320 / 2) / 1320 = 128.
    fill(*t.canvas, 0, 0, 160, 200, 1);
    fill(*t.canvas, 160, 0, 320, 200, 2);
    fill(*t.canvas, 20, 0, 40, 33, 0);
    t.frame();
    EXPECT_EQ(renderer.pixel(0, 0), (Rgb8{128, 128, 128}));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (x == 0 && y == 0) continue;
            EXPECT_EQ(renderer.pixel(x, y), (x < 4 ? Rgb8{255, 255, 255} : Rgb8{0, 0, 255}))
                << x << ", " << y;
        }
    }
}

TEST(CellRendererTest, AHighlightedPixelWinsItsCellAtEveryDepth) {
    struct Case {
        ColourDepth depth;
        const char* redBackground;
    } cases[] = {
        {ColourDepth::TrueColour, "48;2;255;0;0m"},
        {ColourDepth::Colours256, "48;5;196m"},
        {ColourDepth::Colours16, "41m"},
    };
    for (const Case& c : cases) {
        SmallTerminal t(c.depth);
        CellRenderer& renderer = t.renderer;
        fill(*t.canvas, 0, 0, 320, 200, 5);
        t.canvas->putPixel(45, 200 - 1, 3);  // one page pixel in picture pixel (1, 5)
        t.canvas->putPixel(300, 0, 4);       // one almost red pixel in (7, 0): averaged away
        std::string out = t.frame();
        EXPECT_EQ(renderer.pixel(1, 5), (Rgb8{255, 0, 0}));
        EXPECT_EQ(renderer.pixel(7, 0), (Rgb8{130, 130, 130}));
        EXPECT_EQ(renderer.pixel(0, 5), (Rgb8{130, 130, 130}));
        // The bottom pixel of cell (1, 2) is the background of its half block.
        EXPECT_NE(out.find(c.redBackground), std::string::npos) << out;
    }
}

TEST(CellRendererTest, OnlyChangedCellsAreSent) {
    SmallTerminal t;
    std::string first = t.frame();
    // The first frame clears the screen and draws all 24 cells; all black, so
    // blanks on one black background.
    EXPECT_EQ(first.rfind(std::string(SyncBegin) + "\x1b[0m\x1b[2J\x1b[1;1H\x1b[48;2;0;0;0m", 0),
              0u)
        << first;
    EXPECT_EQ(std::count(first.begin(), first.end(), ' '), 24);

    EXPECT_EQ(t.frame(), "");

    // Picture pixel (5, 2), the top half of cell (5, 1), turns white: one
    // half block at row 2, column 6, white on black. The status row, drawn
    // last, has left the pen in the terminal's default: both colours are set.
    fill(*t.canvas, 200, 66, 240, 100, 1);
    EXPECT_EQ(t.frame(), std::string(SyncBegin) +
                             "\x1b[2;6H\x1b[38;2;255;255;255;48;2;0;0;0m\xE2\x96\x80" + SyncEnd);

    // Two cells on one row: the cursor moves on from the first to the second,
    // and only the foreground changes.
    fill(*t.canvas, 0, 133, 80, 166, 2);  // picture pixels (0, 4) and (1, 4)
    EXPECT_EQ(t.frame(), std::string(SyncBegin) +
                             "\x1b[3;1H\x1b[38;2;0;0;255m\xE2\x96\x80\xE2\x96\x80" + SyncEnd);
}

TEST(CellRendererTest, AChangedPageRowReachesEveryPictureRowThatShowsIt) {
    SmallTerminal t;
    CellRenderer& renderer = t.renderer;
    // 480 x 160: 159 rows free, 480 columns, 150 rows: 300 picture rows for
    // 200 page rows. Picture row y shows page row y * 200 / 300, so page row 2
    // is shown by picture rows 3 and 4, and every page column by one or two
    // picture columns.
    renderer.resize(480, 160);
    ASSERT_EQ(renderer.layout(), (CellLayout{0, 4, 480, 150}));
    t.frame();
    fill(*t.canvas, 0, 2, 320, 3, 1);
    t.frame();
    for (int x = 0; x < 480; ++x) {
        EXPECT_EQ(renderer.pixel(x, 2), (Rgb8{0, 0, 0})) << x;
        EXPECT_EQ(renderer.pixel(x, 3), (Rgb8{255, 255, 255})) << x;
        EXPECT_EQ(renderer.pixel(x, 4), (Rgb8{255, 255, 255})) << x;
        EXPECT_EQ(renderer.pixel(x, 5), (Rgb8{0, 0, 0})) << x;
    }
}

TEST(CellRendererTest, AResizeOrALostScreenRedrawsEverything) {
    SmallTerminal t(ColourDepth::Colours256);
    t.frame();

    t.renderer.invalidate();
    std::string out = t.frame();
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 24);

    // 16 x 6: five rows free, 16 columns (5 * 16 / 5), 16 * 5 / 16 = 5 rows.
    t.renderer.resize(16, 6);
    out = t.frame();
    EXPECT_EQ(t.renderer.layout(), (CellLayout{0, 0, 16, 5}));
    EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 16 * 5);
}

TEST(CellRendererTest, TheStatusLineIsCutAndHasNoControlCodes) {
    SmallTerminal t;
    t.frame();

    // Seven characters fit (the last column stays free); ESC is dropped.
    t.renderer.setStatusLine(
        "\xC3\xA0"
        "b\x1b[31mcdefgh");
    EXPECT_EQ(t.frame(), std::string(SyncBegin) +
                             "\x1b[4;1H\x1b[0m\xC3\xA0"
                             "b[31mc\x1b[K" +
                             SyncEnd);

    t.renderer.setStatusLine("");
    EXPECT_EQ(t.frame(), std::string(SyncBegin) + "\x1b[4;1H\x1b[0m\x1b[K" + SyncEnd);
}

std::size_t columnsOf(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

TEST(FitQuestionTest, EveryKeyStaysInViewFromFortyColumns) {
    using pixmar::LevelSet;
    struct Keys {
        LevelSet levels;
        std::vector<std::pair<std::string, std::string>> keys;  // key, what it gives
    } sets[] = {
        {LevelSet::FourLevels,
         {{"1", "blanc"}, {"2", "gris clair"}, {"3", "gris fonc\u00E9"}, {"4", "noir"}}},
        {LevelSet::TwoLevelsAndPattern, {{"1", "blanc"}, {"2", "motif"}, {"3", "noir"}}},
    };
    for (const Keys& set : sets) {
        for (int value : {7, 100, 255}) {
            const Question q =
                pixmar::texts::adjustmentQuestion(set.levels, static_cast<std::uint8_t>(value));
            std::size_t previous = 0, previousRows = 0;
            for (int columns = 40; columns <= 200; ++columns) {
                const std::vector<std::string> rows = pixmar::platform::fitQuestion(q, columns);
                ASSERT_FALSE(rows.empty());
                EXPECT_LE(rows.size(), 2u) << columns;
                std::string shown;
                for (const std::string& row : rows) {
                    EXPECT_LE(columnsOf(row), static_cast<std::size_t>(columns - 1))
                        << columns << ": " << row;
                    shown += row + "\n";
                }
                for (const auto& [key, gives] : set.keys)
                    EXPECT_TRUE(shown.find(key + " = " + gives) != std::string::npos ||
                                shown.find(key + " " + gives) != std::string::npos)
                        << columns << ": " << key << " in " << shown;
                // A wider terminal never takes more rows, nor within one row a
                // shorter wording.
                if (previous != 0) {
                    EXPECT_LE(rows.size(), previousRows) << columns;
                }
                if (rows.size() == 1 && previousRows == 1) {
                    EXPECT_GE(columnsOf(shown), previous) << columns;
                }
                previous = columnsOf(shown);
                previousRows = rows.size();
                if (columnsOf(q.text) < static_cast<std::size_t>(columns)) {
                    EXPECT_EQ(rows, std::vector<std::string>{q.text}) << columns;
                }
            }
        }
    }
    // The wordings at the usual widths, for a value of three digits.
    const Question q = pixmar::texts::adjustmentQuestion(LevelSet::FourLevels, 100);
    EXPECT_EQ(pixmar::platform::fitQuestion(q, 40),
              (std::vector<std::string>{"Valeur 100 : 1 = blanc, 2 = gris clair,",
                                        "3 = gris fonc\u00E9, 4 = noir"}));
    EXPECT_EQ(pixmar::platform::fitQuestion(q, 70),
              std::vector<std::string>{
                  "Valeur 100 en rouge : 1 blanc, 2 gris clair, 3 gris fonc\u00E9, 4 noir"});
    EXPECT_EQ(pixmar::platform::fitQuestion(q, 80),
              std::vector<std::string>{"Valeur 100 (en rouge) : 1 = blanc, 2 = gris clair, 3 = "
                                       "gris fonc\u00E9, 4 = noir"});
    EXPECT_EQ(pixmar::platform::fitQuestion(q, 120),
              std::vector<std::string>{"Valeur 100 \u00E0 r\u00E9gler (en rouge) : 1 = blanc, 2 = "
                                       "gris clair, 3 = gris fonc\u00E9, 4 = noir ; autre touche : "
                                       "choix pr\u00E9c\u00E9dent"});
    // Below 40 columns the last wording is given, for the renderer to cut.
    EXPECT_EQ(pixmar::platform::fitQuestion(q, 20), q.shorter.back());
    // A question without shorter wordings is given whole.
    EXPECT_EQ(pixmar::platform::fitQuestion(Question{"abc", {}, {}}, 2),
              std::vector<std::string>{"abc"});
}

TEST(FitQuestionTest, TheCountOfWhatIsLeftEndsTheLongestWordingWithRoomForIt) {
    const Question q = pixmar::texts::adjustmentQuestion(pixmar::LevelSet::FourLevels, 100, 24);
    EXPECT_EQ(q.remaining, "encore 24");
    EXPECT_EQ(pixmar::platform::fitQuestion(q, 40),
              (std::vector<std::string>{"Valeur 100 : 1 = blanc, 2 = gris clair,",
                                        "3 = gris fonc\u00E9, 4 = noir \u2014 encore 24"}));
    // At 80 the wording with "=" has no room for the count: the terser one takes it.
    EXPECT_EQ(pixmar::platform::fitQuestion(q, 80),
              std::vector<std::string>{"Valeur 100 en rouge : 1 blanc, 2 gris clair, 3 gris "
                                       "fonc\u00E9, 4 noir \u2014 encore 24"});
    EXPECT_EQ(pixmar::platform::fitQuestion(q, 200),
              std::vector<std::string>{q.text + " \u2014 encore 24"});
    // At 70 the count would take a second row: it is left out.
    const Question uncounted = pixmar::texts::adjustmentQuestion(pixmar::LevelSet::FourLevels, 100);
    EXPECT_EQ(pixmar::platform::fitQuestion(q, 70), pixmar::platform::fitQuestion(uncounted, 70));
    EXPECT_EQ(pixmar::platform::fitQuestion(q, 70).size(), 1u);
    // Where no wording has room for it, the keys stay and the count goes.
    const Question narrow{"Valeur 7 : 1, 2", {{"V 7 : 1, 2"}}, "encore 200"};
    EXPECT_EQ(pixmar::platform::fitQuestion(narrow, 17),
              std::vector<std::string>{"Valeur 7 : 1, 2"});
    EXPECT_EQ(pixmar::platform::fitQuestion(narrow, 25),
              std::vector<std::string>{"V 7 : 1, 2 \u2014 encore 200"});
    // No count: the wordings as without one.
    EXPECT_TRUE(
        pixmar::texts::adjustmentQuestion(pixmar::LevelSet::FourLevels, 100).remaining.empty());
}

TEST(CellRendererTest, AQuestionOfTwoRowsTakesTheRowAboveAndGivesItBack) {
    const Question q = pixmar::texts::adjustmentQuestion(pixmar::LevelSet::FourLevels, 7);
    // 40 x 24: the picture (13 rows from row 5) leaves rows 22 and 23 free.
    {
        CellRenderer renderer(ColourDepth::TrueColour);
        auto canvas = blankCanvas();
        renderer.resize(40, 24);
        std::string out;
        renderer.render(*canvas, out);
        const CellLayout before = renderer.layout();
        EXPECT_EQ(before, pixmar::platform::fitPicture(40, 24));

        renderer.setStatus(q);
        out.clear();
        renderer.render(*canvas, out);
        EXPECT_EQ(renderer.layout(), before);
        EXPECT_EQ(out, std::string(SyncBegin) +
                           "\x1b[23;1H\x1b[0mValeur 7 : 1 = blanc, 2 = gris clair,\x1b[K"
                           "\x1b[24;1H3 = gris fonc\u00E9, 4 = noir\x1b[K" +
                           SyncEnd);

        // Gone: both rows cleared, the picture untouched.
        renderer.setStatusLine("");
        out.clear();
        renderer.render(*canvas, out);
        EXPECT_EQ(out,
                  std::string(SyncBegin) + "\x1b[23;1H\x1b[0m\x1b[K\x1b[24;1H\x1b[K" + SyncEnd);

        // A resize words the question again: one row at 80 columns.
        renderer.setStatus(q);
        renderer.resize(80, 24);
        EXPECT_EQ(renderer.statusRows(), pixmar::platform::fitQuestion(q, 80));
        EXPECT_EQ(renderer.statusRows().size(), 1u);
    }
    // 40 x 14: the picture fills rows 0 to 12, so with the question it is
    // fitted above two rows (12 rows: 38 cells), and back after it.
    {
        CellRenderer renderer(ColourDepth::TrueColour);
        auto canvas = blankCanvas();
        renderer.resize(40, 14);
        EXPECT_EQ(renderer.layout(), (CellLayout{0, 0, 40, 13}));
        renderer.setStatus(q);
        EXPECT_EQ(renderer.layout(), (CellLayout{1, 0, 38, 12}));
        std::string out;
        renderer.render(*canvas, out);
        EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
        EXPECT_NE(out.find("\x1b[13;1H\x1b[0mValeur 7 :"), std::string::npos);
        renderer.setStatusLine("");
        EXPECT_EQ(renderer.layout(), (CellLayout{0, 0, 40, 13}));
    }
}

}  // namespace
