// The program in a real xterm that draws sixel graphics (xterm -ti vt340) on
// a private X server: the page on the screen pixel for pixel at a whole
// scale, the question readable below it, and no picture left once the run
// has ended. And in a terminal that answers nothing: half blocks, after a
// wait of at most 100 ms.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "BmpWriter.h"
#include "platform/Canvas.h"
#include "run/Driver.h"
#include "support/Desktop.h"
#include "support/TestPlatform.h"

namespace pixmar::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int ScreenWidth = 1280, ScreenHeight = 800;  // the Xvfb screen

// Many values, each shown in a grey of its own until it is asked about.
std::vector<std::uint8_t> gradientPicture() {
    return tools::encodeBmp(tools::makePicture(320, 200, [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint8_t>(x < 40 ? 0 : 2 + (x / 8 + y / 25) % 200);
    }));
}

platform::Canvas pageAtFirstQuestion(const std::vector<std::uint8_t>& picture) {
    TestPlatform test;
    test.recordReads = false;
    test.disk["photo.bmp"] = picture;
    runProgram(test.platform(), LevelSet::FourLevels, " photo");
    return test.canvas();
}

struct Shot {
    std::vector<std::uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * ScreenWidth + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// What an 8-bit colour comes back as through sixel's percents.
std::array<int, 3> throughSixel(platform::Rgb6 c) {
    auto back = [](std::uint8_t v) { return ((v * 100 + 31) / 63 * 255 + 50) / 100; };
    return {back(c.red), back(c.green), back(c.blue)};
}

bool near(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 3) return false;
    return true;
}

// Where the page shows at `scale`, by its top left pixels; empty when nowhere.
std::optional<std::pair<int, int>> findPage(const Shot& shot, const platform::Canvas& page,
                                            int scale) {
    const int w = 320 * scale, h = 200 * scale;
    auto expected = [&](int x, int y) { return throughSixel(page.colourAt(x / scale, y / scale)); };
    for (int oy = 0; oy + h <= ScreenHeight; ++oy)
        for (int ox = 0; ox + w <= ScreenWidth; ++ox) {
            bool match = true;
            for (int probe : {0, 7, 41, 97, 160, 233, 319})
                if (!near(shot.at(ox + probe * scale, oy + 100 * scale),
                          expected(probe * scale, 100 * scale)) ||
                    !near(shot.at(ox + probe * scale, oy), expected(probe * scale, 0))) {
                    match = false;
                    break;
                }
            if (match) return std::make_pair(ox, oy);
        }
    return std::nullopt;
}

class SixelXtermTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.started());
        char pattern[] = "/tmp/pixmar-sixel-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The whole screen.
    Shot shoot() {
        const fs::path path = dir_ / "shot.rgb";
        Shot shot;
        if (runOnDisplay(server_.name(),
                         "timeout 10 import -window root -depth 8 rgb:" + path.string())) {
            std::ifstream in(path, std::ios::binary);
            shot.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (shot.rgb.size() != static_cast<std::size_t>(ScreenWidth * ScreenHeight * 3))
            shot.rgb.assign(static_cast<std::size_t>(ScreenWidth * ScreenHeight * 3), 0);
        return shot;
    }
    bool exists(const char* name) const { return fs::exists(dir_ / name); }
    XServer server_;
    fs::path dir_;
};

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds patience = 30s) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

TEST_F(SixelXtermTest, ThePageIsDrawnPixelForPixelAtAWholeScale) {
    const auto picture = gradientPicture();
    std::ofstream(dir_ / "photo.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()),
               static_cast<std::streamsize>(picture.size()));
    const platform::Canvas page = pageAtFirstQuestion(picture);
    // 120 x 40 cells of 6 x 13 pixels: 720 x 494 above the two rows of the
    // question, so scale 2. The program runs without DISPLAY, in the terminal.
    PtyProgram xterm({"/usr/bin/xterm", "-ti", "vt340", "-geometry", "120x40+0+0", "-e", "sh", "-c",
                      "env -u DISPLAY \"$0\" photo; echo $? > status", PIXMAR_PROGRAM},
                     dir_.string(), server_.name(), {});
    std::optional<std::pair<int, int>> at;
    ASSERT_TRUE(waitFor([&] { return (at = findPage(shoot(), page, 2)).has_value(); }))
        << "the page at scale 2 is nowhere on the screen";
    const Shot shot = shoot();
    std::size_t wrong = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            if (!near(shot.at(at->first + x, at->second + y),
                      throughSixel(page.colourAt(x / 2, y / 2))))
                ++wrong;
    EXPECT_EQ(wrong, 0u);
    // The question's row, below the picture, shows text: pixels of two colours.
    const auto background = shot.at(2, 40 * 13 - 2);
    std::size_t ink = 0;
    for (int y = 39 * 13; y < 40 * 13; ++y)
        for (int x = 0; x < 300; ++x)
            if (shot.at(x, y) != background) ++ink;
    EXPECT_GT(ink, 100u) << "no text on the question's row";
    EXPECT_LE(at->second + 400, 38 * 13) << "the picture covers the question's rows";

    // Escape: the run ends, the picture goes with the alternate screen.
    ASSERT_TRUE(runOnDisplay(server_.name(),
                             "xdotool search --sync --class xterm windowfocus --sync key Escape"));
    ASSERT_TRUE(waitFor([&] { return exists("status"); }));
    std::ifstream status(dir_ / "status");
    int code = -1;
    status >> code;
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(findPage(shoot(), page, 2).has_value()) << "the picture is left on the screen";
}

// A terminal that never answers (the pty's other side only reads): the
// program waits for the replies 100 ms at most, then draws half blocks.
TEST_F(SixelXtermTest, ATerminalThatAnswersNothingGetsHalfBlocksSoon) {
    const auto picture = gradientPicture();
    std::ofstream(dir_ / "photo.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()),
               static_cast<std::streamsize>(picture.size()));
    PtyProgram program({PIXMAR_PROGRAM, "photo"}, dir_.string(), "",
                       {{"TERM", "xterm"}, {"COLORTERM", "truecolor"}});
    std::chrono::steady_clock::time_point asked, drawn;
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string& out = program.output();
            if (asked == std::chrono::steady_clock::time_point{} &&
                out.find("\x1b[c") != std::string::npos)
                asked = std::chrono::steady_clock::now();
            return out.find("\xE2\x96\x80") != std::string::npos;
        },
        30s));
    drawn = std::chrono::steady_clock::now();
    ASSERT_NE(asked, std::chrono::steady_clock::time_point{});
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(drawn - asked);
    EXPECT_LE(waited.count(), 100 + 150) << "the replies were awaited too long";
    EXPECT_EQ(program.output().find("\x1bPq"), std::string::npos);
    EXPECT_EQ(program.output().find("\x1bP0;1;0q"), std::string::npos);
}

}  // namespace
}  // namespace pixmar::testing
