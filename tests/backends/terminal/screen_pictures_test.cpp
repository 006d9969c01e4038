// The program in real terminals that draw pictures, on a private X server:
// xterm drawing sixel graphics (xterm -ti vt340) and kitty showing images of
// its own protocol. The page on the screen pixel for pixel at the largest
// whole scale, the question readable below it; every way a run ends (Escape,
// Ctrl+C, a signal, Ctrl+Z and back) leaves no picture over the shell and the
// terminal as it was. And in a terminal that answers nothing: half blocks,
// after a wait of at most 100 ms.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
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

using Colour = std::array<int, 3>;

// Many values, each shown in a grey of its own until it is asked about.
std::vector<std::uint8_t> gradientPicture() {
    return tools::encodeBmp(tools::makePicture(320, 200, [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint8_t>(x < 40 ? 0 : 2 + (x / 8 + y / 25) % 200);
    }));
}

// The page at the question that follows these answers.
platform::Canvas pageAfter(const std::vector<std::uint8_t>& picture, const std::string& answers) {
    TestPlatform test;
    test.recordReads = false;
    test.disk["photo.bmp"] = picture;
    test.answerWith(answers);
    runProgram(test.platform(), LevelSet::FourLevels, " photo");
    return test.canvas();
}

struct Shot {
    std::vector<std::uint8_t> rgb;
    Colour at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * ScreenWidth + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// What a colour comes back as through sixel's percents.
Colour throughSixel(platform::Rgb6 c) {
    auto back = [](std::uint8_t v) { return ((v * 100 + 31) / 63 * 255 + 50) / 100; };
    return {back(c.red), back(c.green), back(c.blue)};
}

// The palette's own colour in 8 bits, as kitty's images carry it.
Colour exactly(platform::Rgb6 c) {
    return {platform::scale6To8(c.red), platform::scale6To8(c.green), platform::scale6To8(c.blue)};
}

// How a terminal shows the page: each pixel's colour, and how far from it a
// screen pixel may be.
struct Showing {
    std::function<Colour(platform::Rgb6)> colour;
    int tolerance;
};
const Showing Sixel{throughSixel, 3};
const Showing Kitty{exactly, 0};

bool near(const Colour& a, const Colour& b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// Where the page shows at `scale`, by its top left pixels; empty when nowhere.
std::optional<std::pair<int, int>> findPage(const Shot& shot, const platform::Canvas& page,
                                            int scale, const Showing& showing) {
    const int w = 320 * scale, h = 200 * scale;
    // A few pixels of the top row and of the middle row, where they should be.
    std::vector<std::pair<std::pair<int, int>, Colour>> probes;
    for (int x : {0, 7, 41, 97, 160, 233, 319})
        for (int y : {0, 100})
            probes.push_back({{x * scale, y * scale}, showing.colour(page.colourAt(x, y))});
    for (int oy = 0; oy + h <= ScreenHeight; ++oy)
        for (int ox = 0; ox + w <= ScreenWidth; ++ox) {
            bool match = true;
            for (const auto& [where, colour] : probes)
                if (!near(shot.at(ox + where.first, oy + where.second), colour,
                          showing.tolerance)) {
                    match = false;
                    break;
                }
            if (match) return std::make_pair(ox, oy);
        }
    return std::nullopt;
}

// The screen pixels of the page at `at` that differ from page x palette.
std::size_t wrongPixels(const Shot& shot, std::pair<int, int> at, const platform::Canvas& page,
                        int scale, const Showing& showing) {
    std::size_t wrong = 0;
    for (int y = 0; y < 200 * scale; ++y)
        for (int x = 0; x < 320 * scale; ++x)
            if (!near(shot.at(at.first + x, at.second + y),
                      showing.colour(page.colourAt(x / scale, y / scale)), showing.tolerance))
                ++wrong;
    return wrong;
}

// The pixels of screen rows [top, bottom), columns [0, 300), unlike the
// background at the row's left end: some hundreds where there is text.
std::size_t ink(const Shot& shot, int top, int bottom) {
    const Colour background = shot.at(2, bottom - 2);
    std::size_t n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < 300; ++x)
            if (shot.at(x, y) != background) ++n;
    return n;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds patience = 30s) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The red bar that a run's shell draws on the normal screen before the run:
// a row of 100 cells of xterm's red.
bool barShown(const Shot& shot) {
    for (int y = 0; y < ScreenHeight; ++y) {
        int red = 0;
        for (int x = 0; x < ScreenWidth; ++x)
            if (shot.at(x, y) == Colour{205, 0, 0}) ++red;
        if (red >= 500) return true;
    }
    return false;
}

class ScreenTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(server_.started());
        char pattern[] = "/tmp/pixmar-screen-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ / "photo.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(picture_.data()),
                   static_cast<std::streamsize>(picture_.size()));
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The whole screen.
    Shot shoot() {
        const fs::path path = dir_ / "shot.rgb";
        Shot shot;
        if (runOnDisplay(server_.name(),
                         "timeout 10 import -window root -depth 8 rgb:" + path.string())) {
            shot.rgb.resize(static_cast<std::size_t>(ScreenWidth * ScreenHeight * 3));
            std::ifstream in(path, std::ios::binary);
            if (!in.read(reinterpret_cast<char*>(shot.rgb.data()),
                         static_cast<std::streamsize>(shot.rgb.size())))
                shot.rgb.clear();
        }
        if (shot.rgb.size() != static_cast<std::size_t>(ScreenWidth * ScreenHeight * 3))
            shot.rgb.assign(static_cast<std::size_t>(ScreenWidth * ScreenHeight * 3), 0);
        return shot;
    }
    bool exists(const char* name) const { return fs::exists(dir_ / name); }
    std::string read(const char* name) const {
        std::ifstream in(dir_ / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write(const char* name, const std::string& text) const {
        std::ofstream(dir_ / name) << text;
    }
    // Keys typed into the window of this class, as a person would.
    bool type(const char* windowClass, const std::string& keys) {
        return runOnDisplay(server_.name(), std::string("xdotool search --sync --class ") +
                                                windowClass + " windowfocus --sync key " + keys)
            .has_value();
    }

    XServer server_;
    fs::path dir_;
    const std::vector<std::uint8_t> picture_ = gradientPicture();
    const platform::Canvas page_ = pageAfter(picture_, "");
};

using SixelXtermTest = ScreenTest;

TEST_F(SixelXtermTest, ThePageIsDrawnPixelForPixelAtAWholeScale) {
    // 120 x 40 cells of 6 x 13 pixels: 720 x 494 above the two rows of the
    // question, so scale 2. The program runs without DISPLAY, in the terminal.
    PtyProgram xterm({"/usr/bin/xterm", "-ti", "vt340", "-geometry", "120x40+0+0", "-e", "sh", "-c",
                      "env -u DISPLAY \"$0\" photo; echo $? > status", PIXMAR_PROGRAM},
                     dir_.string(), server_.name(), {});
    std::optional<std::pair<int, int>> at;
    ASSERT_TRUE(waitFor([&] { return (at = findPage(shoot(), page_, 2, Sixel)).has_value(); }))
        << "the page at scale 2 is nowhere on the screen";
    const Shot shot = shoot();
    EXPECT_EQ(wrongPixels(shot, *at, page_, 2, Sixel), 0u);
    // The question's row, below the picture, shows text.
    EXPECT_GT(ink(shot, 39 * 13, 40 * 13), 100u) << "no text on the question's row";
    EXPECT_LE(at->second + 400, 38 * 13) << "the picture covers the question's rows";
}

// However the run ends, the picture goes with the alternate screen: the
// normal screen is back (the bar drawn on it before the run shows again),
// with the terminal's settings as they were, and nothing of the page on it.
// Ctrl+Z gives the terminal back while the program is stopped, and the page
// comes back when it continues.
TEST_F(SixelXtermTest, EveryEndLeavesTheNormalScreenWithoutThePicture) {
    // The shell's own traps keep it alive through Ctrl+C and Ctrl+Z (they
    // reach every process of the terminal's foreground group) to write down
    // how the program ended; the program gets the signals' usual actions.
    write("run.sh",
          "trap : INT TSTP\n"
          "stty -g > before\n"
          "printf '\\033[41m%100s\\033[0m\\n' ''\n"
          "sh -c 'echo $$ > pid; exec env -u DISPLAY \"$0\" photo' \"$1\"\n"
          "echo $? > status\n"
          "stty -g > after\n"
          "exec sleep 600\n");
    struct End {
        const char* name;
        std::function<bool(SixelXtermTest&, pid_t)> end;
        int status;
    } ends[] = {
        {"Escape", [](SixelXtermTest& t, pid_t) { return t.type("xterm", "Escape"); }, 0},
        {"Ctrl+C", [](SixelXtermTest& t, pid_t) { return t.type("xterm", "ctrl+c"); }, 128 + 2},
        {"SIGTERM", [](SixelXtermTest&, pid_t pid) { return ::kill(pid, SIGTERM) == 0; }, 128 + 15},
        {"SIGHUP", [](SixelXtermTest&, pid_t pid) { return ::kill(pid, SIGHUP) == 0; }, 128 + 1},
        {"Ctrl+Z, then on",
         [](SixelXtermTest& t, pid_t pid) {
             if (!t.type("xterm", "ctrl+z")) return false;
             std::optional<std::pair<int, int>> at;
             EXPECT_TRUE(waitFor([&] {
                 const Shot shot = t.shoot();
                 return barShown(shot) && !findPage(shot, t.page_, 2, Sixel);
             })) << "the picture over the shell while the program is stopped";
             // What fg does: the program continues, and draws the page again.
             if (::kill(pid, SIGCONT) != 0) return false;
             EXPECT_TRUE(waitFor([&] {
                 return findPage(t.shoot(), t.page_, 2, Sixel).has_value();
             })) << "no page once continued";
             return t.type("xterm", "Escape");
         },
         0},
    };
    for (const End& e : ends) {
        SCOPED_TRACE(e.name);
        for (const char* name : {"pid", "status", "before", "after"}) fs::remove(dir_ / name);
        PtyProgram xterm({"/usr/bin/xterm", "-ti", "vt340", "-geometry", "120x40+0+0", "-e", "sh",
                          "run.sh", PIXMAR_PROGRAM},
                         dir_.string(), server_.name(), {});
        ASSERT_TRUE(waitFor([&] { return findPage(shoot(), page_, 2, Sixel).has_value(); }))
            << "the page at scale 2 is nowhere on the screen";
        ASSERT_TRUE(waitFor([&] { return !read("pid").empty(); }));
        const pid_t pid = std::stoi(read("pid"));
        ASSERT_TRUE(e.end(*this, pid));
        ASSERT_TRUE(waitFor([&] { return !read("after").empty(); }));
        EXPECT_EQ(std::stoi(read("status")), e.status);
        EXPECT_EQ(read("after"), read("before")) << "the terminal's settings";
        const Shot shot = shoot();
        EXPECT_TRUE(barShown(shot)) << "not the normal screen";
        EXPECT_FALSE(findPage(shot, page_, 2, Sixel).has_value())
            << "the picture is left on the screen";
    }
}

// Kitty (OpenGL 3.3, drawn by Mesa's software renderer under Xvfb) shows the
// page in its own protocol at the largest whole scale its window holds, in
// the palette's exact colours, with the question on the row below; Escape
// takes every image away. Skipped only where kitty cannot start.
TEST_F(ScreenTest, KittyShowsThePagePixelForPixelAtTheLargestWholeScale) {
    if (!fs::exists("/usr/bin/kitty")) GTEST_SKIP() << "kitty is not installed";
    write("run.sh",
          "python3 -c 'import fcntl, struct, termios; print(*struct.unpack(\"4H\", "
          "fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))' > winsize\n"
          "stty -g > before\n"
          "env -u DISPLAY \"$1\" photo\n"
          "echo $? > status\n"
          "stty -g > after\n"
          "exec sleep 600\n");
    constexpr int WindowWidth = 1100, WindowHeight = 760;
    PtyProgram kitty(
        {"/usr/bin/kitty", "--config", "NONE", "-o", "linux_display_server=x11", "-o",
         "remember_window_size=no", "-o", "enable_audio_bell=no", "-o",
         "initial_window_width=" + std::to_string(WindowWidth), "-o",
         "initial_window_height=" + std::to_string(WindowHeight), "sh", "run.sh", PIXMAR_PROGRAM},
        dir_.string(), server_.name(),
        {{"LIBGL_ALWAYS_SOFTWARE", "1"},
         {"KITTY_CONFIG_DIRECTORY", (dir_ / "config").string()},
         {"KITTY_CACHE_DIRECTORY", (dir_ / "cache").string()}});
    std::optional<int> failed;
    ASSERT_TRUE(waitFor(
        [&] { return !read("winsize").empty() || (failed = kitty.waitForExit(0ms)).has_value(); },
        60s))
        << kitty.output().substr(0, 600);
    if (read("winsize").empty())
        GTEST_SKIP() << "kitty cannot run here (" << failed.value_or(-1)
                     << "): " << kitty.output().substr(0, 600);
    // The cells as kitty gives them to the program, and the scale they make.
    int rows = 0, columns = 0, width = 0, height = 0;
    std::istringstream(read("winsize")) >> rows >> columns >> width >> height;
    SCOPED_TRACE("rows, columns, width, height: " + read("winsize"));
    ASSERT_GT(rows, 2);
    ASSERT_GT(columns, 0);
    const int cellHeight = height / rows;
    const int scale = std::min(width / columns * columns / 320, (rows - 2) * cellHeight / 200);
    ASSERT_GE(scale, 1) << read("winsize");
    // Kitty centres its cells in the window.
    const int top = (WindowHeight - height) / 2;

    std::optional<std::pair<int, int>> at;
    ASSERT_TRUE(waitFor([&] { return (at = findPage(shoot(), page_, scale, Kitty)).has_value(); }))
        << "the page at scale " << scale << " is nowhere on the screen (" << read("winsize") << ")";
    const Shot shot = shoot();
    EXPECT_EQ(wrongPixels(shot, *at, page_, scale, Kitty), 0u);
    EXPECT_LE(at->second + 200 * scale, top + (rows - 2) * cellHeight)
        << "the picture covers the question's rows";
    EXPECT_GT(ink(shot, top + (rows - 1) * cellHeight, top + rows * cellHeight), 100u)
        << "no text on the question's row";

    // An answer: the rows of cells that changed are sent again, each image in
    // place of its old one, and the screen shows the next question's page.
    const platform::Canvas next = pageAfter(picture_, "1");
    ASSERT_GT(wrongPixels(shot, *at, next, scale, Kitty), 0u) << "the answer changes nothing";
    ASSERT_TRUE(type("kitty", "1"));
    EXPECT_TRUE(waitFor([&] { return wrongPixels(shoot(), *at, next, scale, Kitty) == 0; }))
        << wrongPixels(shoot(), *at, next, scale, Kitty) << " pixels wrong";

    ASSERT_TRUE(type("kitty", "Escape"));
    ASSERT_TRUE(waitFor([&] { return !read("after").empty(); }));
    EXPECT_EQ(std::stoi(read("status")), 0);
    EXPECT_EQ(read("after"), read("before")) << "the terminal's settings";
    const Shot last = shoot();
    EXPECT_FALSE(findPage(last, page_, scale, Kitty).has_value() ||
                 findPage(last, next, scale, Kitty).has_value())
        << "the picture is left on the screen";
}

// A terminal that never answers (the pty's other side only reads): the
// program waits for the replies 100 ms at most, then draws half blocks.
TEST_F(SixelXtermTest, ATerminalThatAnswersNothingGetsHalfBlocksSoon) {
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
