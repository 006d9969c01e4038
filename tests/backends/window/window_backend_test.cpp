// The window back end on SDL's dummy video driver, which renders in memory:
// what the window shows, read back from the renderer, and keys arriving as
// SDL events.
#include "backends/window/WindowBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "backends/window/WindowLayout.h"

namespace pixmar::platform {
namespace {

// Opens a back end without a window for each test; the window comes with setGraphicsMode, so tests
// that need one call it first.
class WindowBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend_ = WindowBackend::open({"pixmar", "pixmar - photo"}, "dummy");
        // A fatal failure in SetUp keeps the test body from running, so the bodies use backend_
        // without a check.
        ASSERT_NE(backend_, nullptr) << SDL_GetError();
    }

    Platform& platform() { return backend_->platform(); }
    // Looked up anew on each call, because leaving graphics mode ends the window and a kept
    // pointer would dangle. With no window the id is 0 and the result null.
    SDL_Window* window() { return SDL_GetWindowFromID(backend_->windowId()); }

    // Queues what SDL sends for a key press: the key-down, then, if text is given, the text input
    // that follows it. A failed ASSERT here only leaves this helper; the calling test goes on.
    static void pushKey(SDL_Scancode key, std::uint16_t modifiers, const char* text = nullptr) {
        SDL_Event down{};
        down.type = SDL_KEYDOWN;
        down.key.state = SDL_PRESSED;
        down.key.keysym.scancode = key;
        down.key.keysym.mod = modifiers;
        // SDL copies the event into its queue, so the local may go out of scope; 1 means queued, 0
        // filtered out and a negative value an error.
        ASSERT_EQ(SDL_PushEvent(&down), 1);
        if (text == nullptr) return;
        SDL_Event input{};
        input.type = SDL_TEXTINPUT;
        SDL_strlcpy(input.text.text, text, sizeof input.text.text);
        ASSERT_EQ(SDL_PushEvent(&input), 1);
    }

    std::unique_ptr<WindowBackend> backend_;
};

TEST_F(WindowBackendTest, WindowExistsOnlyInGraphicsModeAndNamesProgramAndPicture) {
    EXPECT_EQ(backend_->windowId(), 0u);
    platform().video.setGraphicsMode();
    ASSERT_NE(window(), nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window()), "pixmar - photo");
    platform().video.setTextMode();
    EXPECT_EQ(backend_->windowId(), 0u);
    EXPECT_TRUE(backend_->captureFrame().pixels.empty());
}

struct WindowSize {
    int width;
    int height;
};

// Also supplies the test names through PrintToString below, as in "960x600", so the output must
// stay free of characters that a test name may not hold.
void PrintTo(const WindowSize& size, std::ostream* out) {
    *out << size.width << "x" << size.height;
}

// Takes the parameter through WithParamInterface because TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class WindowFrameTest : public WindowBackendTest,
                        public ::testing::WithParamInterface<WindowSize> {};

// Every screen pixel inside the page's rectangle shows the palette colour of
// its page pixel, scaled to 8 bits; the bars around it are black.
TEST_P(WindowFrameTest, ShowsThePageThroughThePaletteScaledByWholeNumbers) {
    Video& video = platform().video;
    video.setGraphicsMode();
    // Red holds the low six bits of the index and green the high six, so all 256 entries differ
    // and stay within 0 to 63: entry 200 is 8, 50, 55.
    for (int i = 0; i < 256; ++i)
        video.setPaletteEntry(static_cast<std::uint8_t>(i), i & 63, (i >> 2) & 63, 63 - (i & 63));
    // Neighbours in a row or a column always get different indexes, so a page shifted by one pixel
    // shows up as wrong colours.
    for (std::int32_t y = 0; y < CanvasHeight; ++y)
        for (std::int32_t x = 0; x < CanvasWidth; ++x)
            video.putPixel(x, y, static_cast<std::uint8_t>((x * 7) ^ (y * 3)));
    const auto [width, height] = GetParam();
    // Resized after drawing, so the captured frame has to fit the finished page to the new size.
    SDL_SetWindowSize(window(), width, height);

    const WindowBackend::Frame frame = backend_->captureFrame();
    ASSERT_EQ(frame.width, width);
    ASSERT_EQ(frame.height, height);
    const PageRect rect = pageRectFor(width, height);
    const Canvas& canvas = video.canvas();
    int wrong = 0;
    for (int sy = 0; sy < height; ++sy) {
        for (int sx = 0; sx < width; ++sx) {
            std::uint32_t expected = 0;
            if (sx >= rect.x && sx < rect.x + rect.width && sy >= rect.y &&
                sy < rect.y + rect.height) {
                // Integer division maps a block of screen pixels to one page pixel: in a rectangle
                // three times the canvas width, offsets 0 to 2 give column 0 and offset 3 gives
                // column 1.
                const Rgb6 c = canvas.colourAt((sx - rect.x) * CanvasWidth / rect.width,
                                               (sy - rect.y) * CanvasHeight / rect.height);
                expected = std::uint32_t{scale6To8(c.red)} << 16 |
                           std::uint32_t{scale6To8(c.green)} << 8 | scale6To8(c.blue);
            }
            const std::uint32_t shown = frame.pixels[static_cast<std::size_t>(sy * width + sx)];
            // Every mismatch raises the count, but only the first five are reported, so that a
            // wholly wrong frame does not flood the log.
            if (shown != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << sx << "," << sy << ": " << std::hex << shown
                              << " instead of " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowFrameTest,
                         ::testing::Values(WindowSize{960, 600}, WindowSize{1000, 700},
                                           WindowSize{1700, 1300}),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST_F(WindowBackendTest, KeyTypedAheadIsTakenByTheFirstPoll) {
    platform().video.setGraphicsMode();
    pushKey(SDL_SCANCODE_ESCAPE, KMOD_NONE);
    EXPECT_EQ(platform().keyboard.pollKey(), KeyText{27});
    EXPECT_EQ(platform().keyboard.pollKey(), std::nullopt);
}

// SDL's text input event carries no modifiers, and pushed events leave SDL's own modifier state
// alone, so dropping the "n" and the "q" has to rest on the key-down queued before each.
TEST_F(WindowBackendTest, AnswersComeFromTextInputAndKeysWithoutText) {
    platform().video.setGraphicsMode();
    Keyboard& keyboard = platform().keyboard;
    pushKey(SDL_SCANCODE_1, KMOD_NONE, "1");  // the character, once
    pushKey(SDL_SCANCODE_N, KMOD_LALT, "n");  // the scan code; the text is dropped
    pushKey(SDL_SCANCODE_UP, KMOD_NONE);
    pushKey(SDL_SCANCODE_E, KMOD_NONE, "\u00E9");  // a French layout's e acute, in the PC set
    pushKey(SDL_SCANCODE_Q, KMOD_LCTRL, "q");      // nothing
    pushKey(SDL_SCANCODE_ESCAPE, KMOD_NONE);
    std::vector<int> keys;
    // Six presses but five answers, since Ctrl+Q gives none; a missing answer would appear as -1
    // in the list.
    for (int i = 0; i < 5; ++i) keys.push_back(keyboard.waitKey("?").value_or(-1));
    EXPECT_EQ(keys, (std::vector<int>{'1', 49, 72, 130, 27}));
}

// The 2 is still unread when the window closes. The 3 is pushed only after reopening, so getting
// it first shows that the old key is gone.
TEST_F(WindowBackendTest, KeysTypedInAClosedWindowAreForgotten) {
    platform().video.setGraphicsMode();
    pushKey(SDL_SCANCODE_2, KMOD_NONE, "2");
    platform().video.setTextMode();
    platform().video.setGraphicsMode();
    pushKey(SDL_SCANCODE_3, KMOD_NONE, "3");
    EXPECT_EQ(platform().keyboard.waitKey("?"), KeyText{'3'});
}

TEST_F(WindowBackendTest, NoWindowNoAnswer) {
    EXPECT_EQ(platform().keyboard.waitKey("?"), std::nullopt);
}

TEST_F(WindowBackendTest, ClickWithoutSoundDevicePrintsNothing) {
    ::testing::internal::CaptureStderr();
    // Two clicks, so that a message from the first attempt or from a later one would be caught.
    platform().speaker.click(400);
    platform().speaker.click(40);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

struct EndingEvent {
    const char* name;
    SDL_Event event;
};

void PrintTo(const EndingEvent& ending, std::ostream* out) { *out << ending.name; }

// The window id stays 0, since these events are built before any window exists.
SDL_Event windowEvent(std::uint8_t what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event keyDown(SDL_Scancode key, std::uint16_t modifiers) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = key;
    e.key.keysym.mod = modifiers;
    return e;
}

SDL_Event quitEvent() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

// Not based on WindowBackendTest: the back end is opened inside the death test statement, so it
// lives only in the child process that ends.
class WindowEndingTest : public ::testing::TestWithParam<EndingEvent> {};

TEST_P(WindowEndingTest, EndsTheRunWithExitCode130) {
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // which matters once SDL may have threads running. Should waitKey return, the child exits with
    // 0 and the test fails.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto backend = WindowBackend::open({"pixmar", "pixmar - photo"}, "dummy");
            backend->platform().video.setGraphicsMode();
            SDL_Event event = GetParam().event;
            SDL_PushEvent(&event);
            backend->platform().keyboard.waitKey("?");
            std::exit(0);
        },
        ::testing::ExitedWithCode(ExitWindowClosed), "");
}

INSTANTIATE_TEST_SUITE_P(
    Events, WindowEndingTest,
    ::testing::Values(EndingEvent{"WindowClosed", windowEvent(SDL_WINDOWEVENT_CLOSE)},
                      EndingEvent{"Quit", quitEvent()},
                      EndingEvent{"CtrlC", keyDown(SDL_SCANCODE_C, KMOD_LCTRL)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pixmar::platform
