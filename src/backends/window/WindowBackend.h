// The desktop back end, on SDL2: while the run is in graphics mode a window
// shows the page through its palette, keys typed in the window answer, and the
// speaker clicks through the sound device. Text mode stays in the terminal the
// program was started from, as a UTF-8 stream with colours (TextStream on
// standard output); the terminal is never switched to another mode.
//
// The window opens at the switch to graphics mode and closes at the switch
// back to text mode. The page is not watched: it is scanned out on a clock, at
// most `FrameIntervalMs` apart, from the keyboard's servicing, which also takes
// the window's events at most once a millisecond. A wait for an answer draws
// the page and then sleeps in SDL until an event comes; while it waits, the
// title tells how many values are left ("pixmar - photo - encore 24").
//
// Closing the window, or Ctrl+C typed in it, ends the process at once with
// exit code 130, as Ctrl+C ends it in the terminal: nothing more is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "backends/common/Backend.h"
#include "backends/common/BackendParts.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace pixmar::platform {

inline constexpr std::uint32_t WindowPollsPerService = 1024;
inline constexpr std::uint64_t EventIntervalMs = 1;
inline constexpr std::uint64_t FrameIntervalMs = 16;  // about 60 frames a second at most
inline constexpr int ExitWindowClosed = 130;  // what a shell shows for a process ended by Ctrl+C

class WindowBackend final : public Backend,
                            private ModeListener,
                            private KeyDevice,
                            private Speaker,
                            private Messages {
public:
    // Starts SDL's video with the given drivers only (a value of SDL's video
    // driver hint, such as "x11" or "wayland,x11") and checks that a window
    // can be created there. Empty when either fails; SDL is then shut down.
    static std::unique_ptr<WindowBackend> open(const BackendRequest& request,
                                               const char* videoDrivers);

    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;
    // Closes the window and the sound device (after the click being played)
    // and shuts SDL down.
    ~WindowBackend() override;

    Platform& platform() override { return parts_.platform; }
    void setWindowTitle(std::string_view title) override;
    FileError finishTextOutput() override {
        parts_.text.flush();
        return parts_.text.failure();
    }

    // What the window shows, read back from the renderer: 0xRRGGBB per pixel,
    // row by row. Draws and presents a frame first. Empty while no window is open.
    struct Frame {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;
    };
    Frame captureFrame();
    // Draws and presents a frame now, as the clock does.
    void presentFrame();
    // The window's SDL id, 0 while none is open.
    std::uint32_t windowId() const;

private:
    explicit WindowBackend(const BackendRequest& request);

    // ModeListener: the window opens with graphics mode and closes with it
    void enterGraphics() override { openWindow(); }
    void leaveGraphics() override { closeWindow(); }
    // KeyDevice
    void service(KeyQueue& queue) override;
    bool waitForKey(KeyQueue& queue, std::string_view question) override;
    // The same, with what is left told in the window's title while it waits.
    bool waitForAnswer(KeyQueue& queue, const Question& question) override;
    void takePending(KeyQueue& queue) override { takeEvents(queue); }
    // Speaker
    void click(int halfPeriodSteps) override;
    // Messages
    void error(std::string_view text) override;
    void summary(std::string_view text) override;

    void openWindow();
    void closeWindow();
    void drawFrame();
    void showFrame();
    void takeEvents(KeyQueue& queue);
    void handle(const SDL_Event& event, KeyQueue& queue);
    [[noreturn]] void endByWindow();
    bool openAudio();

    std::string title_;
    BackendParts parts_;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::uint64_t nextEventsMs_ =
        0;  // due times on SDL's clock; the first poll always takes events
    std::uint64_t nextFrameMs_ = 0;
    bool frameWanted_ = false;            // the window was exposed or resized
    std::uint16_t keyDownModifiers_ = 0;  // of the last KEYDOWN, which its TEXTINPUT follows

    std::uint32_t audio_ = 0;  // SDL_AudioDeviceID, 0 while closed
    bool audioUnavailable_ = false;
};

// The window back end on this desktop: SDL on the display that WAYLAND_DISPLAY
// or DISPLAY names, with the real video drivers only (without them SDL would
// fall back to an invisible offscreen window). Empty when neither variable is
// set or no window can be opened. The programs reach it through the window
// module (WindowModule.h).
std::unique_ptr<Backend> openSdlDesktopWindow(const BackendRequest& request);

}  // namespace pixmar::platform
