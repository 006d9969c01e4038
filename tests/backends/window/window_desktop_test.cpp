// The real program on a private X server, driven as a person would: the window
// found by its title, screenshots compared with the page that the conversion
// computes on the in-memory platform, keys typed with xdotool, the window
// closed as a window manager closes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "BmpWriter.h"
#include "platform/Canvas.h"
#include "run/Driver.h"
#include "support/Desktop.h"
#include "support/TestPlatform.h"

namespace pixmar::testing {
namespace {

namespace fs = std::filesystem;

constexpr int Scale = 3;  // the window opens at three screen pixels per page pixel
constexpr int ShotWidth = platform::CanvasWidth * Scale;
constexpr int ShotHeight = platform::CanvasHeight * Scale;
const Milliseconds Patience(30000);  // for anything that should take well under a second
const char* const ClosingText = "Pour les questions,envois de pognon,vous pouvez me contacter";

// Three undecided values for the adjustment phase, in this order of the
// search: 100 (left), 150 (middle), then the right third's final levels.
std::vector<std::uint8_t> threeBandPicture() {
    return tools::encodeBmp(
        tools::makePicture(320, 200, [](std::int32_t x, std::int32_t y) -> std::uint8_t {
            if (x < 100) return 100;
            if (x < 200) return 150;
            return y % 2 == 0 ? 0 : 255;
        }));
}

// The conversion on the in-memory platform, with the answers given; when they
// run out the run stops where it waits, its page as the window shows it then.
struct CoreResult {
    platform::Canvas canvas;
    std::map<std::string, std::vector<std::uint8_t>> disk;
};

CoreResult runCore(const std::vector<std::uint8_t>& picture, const std::string& tail,
                   const std::string& answers) {
    TestPlatform test;
    test.recordReads = false;
    test.disk["photo.bmp"] = picture;
    test.answerWith(answers);
    runProgram(test.platform(), LevelSet::FourLevels, tail);
    return {test.canvas(), test.disk};
}

// The page through the palette, each pixel a Scale x Scale block.
std::vector<std::uint8_t> expectedShot(const platform::Canvas& canvas) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(ShotWidth * ShotHeight * 3));
    for (int sy = 0; sy < ShotHeight; ++sy) {
        for (int sx = 0; sx < ShotWidth; ++sx) {
            const platform::Rgb6 c = canvas.colourAt(sx / Scale, sy / Scale);
            rgb.insert(rgb.end(), {platform::scale6To8(c.red), platform::scale6To8(c.green),
                                   platform::scale6To8(c.blue)});
        }
    }
    return rgb;
}

std::size_t differingPixels(const std::vector<std::uint8_t>& a,
                            const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size()) / 3;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); i += 3)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++count;
    return count;
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.started()) << "Xvfb did not start";
        char pattern[] = "/tmp/pixmar-desktop-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { fs::remove_all(directory_); }

    void writePicture(const std::vector<std::uint8_t>& bytes) {
        std::ofstream(directory_ / "photo.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    PtyProgram start(const std::vector<std::string>& arguments,
                     const std::string& program = PIXMAR_PROGRAM,
                     const PtyProgram::Environment& extra = {}) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // On a real display SDL loads the X, GL and D-Bus client libraries, which
        // keep allocations to the end and are partly unloaded by then, so that
        // their leaks cannot even be named in a suppression. Leak detection is
        // therefore off for the program here; the back end's own code is checked
        // for leaks by the tests on SDL's dummy driver. Address and
        // undefined-behaviour checks stay on.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        PtyProgram::Environment environment{{"ASAN_OPTIONS", options}};
        environment.insert(environment.end(), extra.begin(), extra.end());
        return PtyProgram(argv, directory_.string(), server_.name(), environment);
    }

    // Screenshots until the window shows `expected`; the differing pixels of the last one.
    std::size_t waitForShot(unsigned long window, const std::vector<std::uint8_t>& expected) {
        const auto end = std::chrono::steady_clock::now() + Patience;
        std::size_t differing = 0;
        do {
            differing = differingPixels(screenshot(server_.name(), window), expected);
            if (differing == 0) return 0;
            std::this_thread::sleep_for(Milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        return differing;
    }

    // The first window shown whose name matches the pattern, once there is one.
    // Before it shows its window the program closes others: the one it tries the
    // display with, and those, already named, that SDL replaces by a window of
    // its renderer's visual. xdotool's search reads every window on the display
    // and ends with an X error when one goes away in between: a search that
    // failed is started again.
    std::optional<unsigned long> findWindow(const std::string& namePattern) {
        const auto end = std::chrono::steady_clock::now() + Patience;
        do {
            auto found = runOnDisplay(
                server_.name(),
                "timeout 30 xdotool search --sync --onlyvisible --name '" + namePattern + "'");
            if (found.has_value()) return std::stoul(*found);
            std::this_thread::sleep_for(Milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        return std::nullopt;
    }

    bool xdotool(const std::string& arguments) {
        return runOnDisplay(server_.name(), "timeout 30 xdotool " + arguments).has_value();
    }

    XServer server_;
    fs::path directory_;
};

TEST_F(DesktopTest, WindowShowsThePageAndTypedKeysAnswerTheQuestions) {
    const auto picture = threeBandPicture();
    writePicture(picture);
    PtyProgram program = start({"photo"});

    const auto found = findWindow("^pixmar - photo( |$)");
    ASSERT_TRUE(found.has_value()) << "no window named after the program and the picture";
    const unsigned long window = *found;

    // The first question: value 100 shown in red.
    EXPECT_EQ(waitForShot(window, expectedShot(runCore(picture, " photo", "").canvas)), 0u);
    ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(window) + " key 1"));
    // The second question, 100 settled as "1" and 150 in red.
    EXPECT_EQ(waitForShot(window, expectedShot(runCore(picture, " photo", "1").canvas)), 0u);
    // Alt+N has the key text 49, "1".
    ASSERT_TRUE(xdotool("key alt+n"));

    EXPECT_EQ(program.waitForExit(Patience), 0) << program.output();
    EXPECT_NE(program.output().find(ClosingText), std::string::npos) << program.output();
    // Each question is also told in the terminal the program was started from.
    EXPECT_NE(program.output().find("Valeur 100 "), std::string::npos) << program.output();
    EXPECT_NE(program.output().find("Valeur 150 "), std::string::npos) << program.output();
    std::ifstream written(directory_ / "photo.gfx", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(written),
                                          std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes, runCore(picture, " photo", "11").disk.at("photo.gfx"));
}

TEST_F(DesktopTest, TheTitleCountsTheValuesLeftAndEscapeAtAQuestionEndsTheRun) {
    const auto picture = threeBandPicture();
    writePicture(picture);
    PtyProgram program = start({"photo"});
    // The title counts the values left while a question waits: 100 and 150,
    // then 150 alone.
    const auto found = findWindow("^pixmar - photo - encore 2$");
    ASSERT_TRUE(found.has_value()) << "no title with the count of the values left";
    const unsigned long window = *found;
    ASSERT_EQ(waitForShot(window, expectedShot(runCore(picture, " photo", "").canvas)), 0u);
    ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(window) + " key 1"));
    ASSERT_EQ(waitForShot(window, expectedShot(runCore(picture, " photo", "1").canvas)), 0u);
    auto title = runOnDisplay(server_.name(), "xdotool getwindowname " + std::to_string(window));
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(*title, "pixmar - photo - encore 1\n");
    // Escape at the second question, value 150 in red.
    ASSERT_TRUE(xdotool("key Escape"));

    EXPECT_EQ(program.waitForExit(Patience), 0) << program.output();
    EXPECT_NE(program.output().find(ClosingText), std::string::npos) << program.output();
    EXPECT_FALSE(fs::exists(directory_ / "photo.gfx"));
}

TEST_F(DesktopTest, EscapeTypedAheadEndsTheRunDuringTheScan) {
    // 32000 x 200 pixels: a scan of some 6.4 million steps, so the key sent
    // as soon as the window is mapped is sure to come in time.
    auto picture = tools::encodeBmp(
        tools::makePicture(32000, 1, [](std::int32_t, std::int32_t) { return 0; }));
    picture[22] = 200;
    picture.resize(32000 * 200 + 1078);
    writePicture(picture);
    PtyProgram program = start({"photo", "/c", "/a"});

    auto window = server_.waitForMappedWindow(Patience);
    ASSERT_TRUE(window.has_value());
    server_.sendKey(*window, "Escape");

    EXPECT_EQ(program.waitForExit(Patience), 0) << program.output();
    EXPECT_NE(program.output().find(ClosingText), std::string::npos) << program.output();
    EXPECT_FALSE(fs::exists(directory_ / "photo.gfx"));
}

TEST_F(DesktopTest, ClosingTheWindowEndsTheRunWithExitCode130) {
    const auto picture = threeBandPicture();
    writePicture(picture);
    PtyProgram program = start({"photo"});
    const termios before = program.terminalSettings();

    auto window = server_.waitForMappedWindow(Patience);
    ASSERT_TRUE(window.has_value());
    // Closed while it waits for the first answer.
    ASSERT_EQ(waitForShot(*window, expectedShot(runCore(picture, " photo", "").canvas)), 0u);
    server_.askToClose(*window);

    EXPECT_EQ(program.waitForExit(Patience), 130) << program.output();
    EXPECT_TRUE(sameSettings(program.terminalSettings(), before));
    EXPECT_FALSE(fs::exists(directory_ / "photo.gfx"));
    EXPECT_EQ(program.output().find(ClosingText), std::string::npos);
}

// A copy of the program in a directory of its own, with or without a window
// module beside it. The display works in every case: only the module decides.
TEST_F(DesktopTest, TheWindowModuleIsTakenFromBesideTheProgramOnly) {
    enum class Beside { Nothing, NotALibrary, TheModule };
    struct Case {
        const char* what;
        Beside beside;
        bool window;
    };
    const Case cases[] = {
        // The real module in the current directory and on the library path is not looked at.
        {"no module beside the program", Beside::Nothing, false},
        {"a file that is no library beside the program", Beside::NotALibrary, false},
        {"the module beside the program", Beside::TheModule, true},
    };
    writePicture(threeBandPicture());
    fs::copy_file(PIXMAR_WINDOW_MODULE, directory_ / "pixmar-window.so");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path bin = directory_ / "bin";
        fs::remove_all(bin);
        fs::create_directories(bin);
        fs::copy_file(PIXMAR_PROGRAM, bin / "pixmar");
        if (c.beside == Beside::NotALibrary)
            std::ofstream(bin / "pixmar-window.so") << "not a library\n";
        if (c.beside == Beside::TheModule)
            fs::copy_file(PIXMAR_WINDOW_MODULE, bin / "pixmar-window.so");
        fs::remove(directory_ / "photo.gfx");

        PtyProgram program = start({"photo", "/c", "/a"}, (bin / "pixmar").string(),
                                   {{"LD_LIBRARY_PATH", directory_.string()}});
        EXPECT_EQ(program.waitForExit(Patience), 0) << program.output();
        EXPECT_TRUE(fs::exists(directory_ / "photo.gfx"));
        // The terminal back end shows the page on the terminal's alternate screen.
        const bool terminal = program.output().find("\x1b[?1049h") != std::string::npos;
        EXPECT_EQ(terminal, !c.window) << program.output();
        EXPECT_EQ(server_.waitForMappedWindow(Milliseconds(c.window ? 5000 : 200)).has_value(),
                  c.window);
    }
}

}  // namespace
}  // namespace pixmar::testing
