#include "backends/window/WindowBackend.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "backends/common/MessageLine.h"
#include "backends/window/ClickWave.h"
#include "backends/window/SdlScancodes.h"
#include "backends/window/WindowLayout.h"
#include "backends/window/XErrorHandler.h"

namespace pixmar::platform {

namespace {

// Standard error sent to /dev/null for the lifetime of the object. Opening the
// sound device where there is none makes ALSA print its own complaints there,
// and a missing sound device is not worth a word.
class StandardErrorMuted {
public:
    StandardErrorMuted() : saved_(::dup(STDERR_FILENO)) {
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~StandardErrorMuted() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    StandardErrorMuted(const StandardErrorMuted&) = delete;
    StandardErrorMuted& operator=(const StandardErrorMuted&) = delete;

private:
    int saved_;
};

constexpr std::uint32_t OpaqueBlack = 0xFF000000u;
constexpr std::uint32_t AudioDrainLimitMs = 200;  // how long closing waits for a click to be heard

}  // namespace

std::unique_ptr<WindowBackend> WindowBackend::open(const BackendRequest& request,
                                                   const char* videoDrivers) {
    // Ctrl+C in the terminal must go on ending the process: SDL would turn it
    // into a quit event that nobody reads while the run is in text mode.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, videoDrivers);
    // Before SDL's X connections are opened (XErrorHandler.h tells why).
    tolerateEventsForDestroyedWindows();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();
        return nullptr;
    }
    SDL_Window* probe = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                         CanvasWidth, CanvasHeight, SDL_WINDOW_HIDDEN);
    if (probe == nullptr) {
        SDL_Quit();
        return nullptr;
    }
    SDL_DestroyWindow(probe);
    return std::unique_ptr<WindowBackend>(new WindowBackend(request));
}

WindowBackend::WindowBackend(const BackendRequest& request)
    : title_(request.windowTitle),
      parts_(request.programName, stdout, ::isatty(STDOUT_FILENO) == 1,
             {*this, WindowPollsPerService, *this, *this, this}) {}

WindowBackend::~WindowBackend() {
    closeWindow();
    if (audio_ != 0) {
        const std::uint64_t start = SDL_GetTicks64();
        while (SDL_GetQueuedAudioSize(audio_) > 0 && SDL_GetTicks64() - start < AudioDrainLimitMs)
            SDL_Delay(1);
        SDL_CloseAudioDevice(audio_);
    }
    parts_.text.flush();
    SDL_Quit();
}

void WindowBackend::setWindowTitle(std::string_view title) {
    title_ = title;
    if (window_ != nullptr) SDL_SetWindowTitle(window_, title_.c_str());
}

std::uint32_t WindowBackend::windowId() const {
    return window_ == nullptr ? 0 : SDL_GetWindowID(window_);
}

void WindowBackend::openWindow() {
    if (window_ != nullptr) return;
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               CanvasWidth * InitialPixelScale, CanvasHeight * InitialPixelScale,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ != nullptr)
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, CanvasWidth, CanvasHeight);
    if (texture_ == nullptr) {
        // The display worked at start-up; without a window now the run goes on
        // unseen, and a wait for an answer ends as at the end of the input.
        closeWindow();
        return;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_SetWindowMinimumSize(window_, CanvasWidth, CanvasHeight);
    // Shown only now: a renderer may have to create the window anew for the
    // visual it draws with, and the desktop should see one window appear.
    SDL_ShowWindow(window_);
    presentFrame();
}

void WindowBackend::closeWindow() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    // Keys typed in the window do not outlive it.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void WindowBackend::drawFrame() {
    const Canvas& canvas = parts_.video.canvas();
    std::array<std::uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb6 c = canvas.palette[i];
        colours[i] = OpaqueBlack | std::uint32_t{scale6To8(c.red)} << 16 |
                     std::uint32_t{scale6To8(c.green)} << 8 | scale6To8(c.blue);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < CanvasHeight; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                         static_cast<std::ptrdiff_t>(y) * pitch);
            const std::uint8_t* source =
                canvas.page.data() + static_cast<std::ptrdiff_t>(y) * CanvasWidth;
            for (int x = 0; x < CanvasWidth; ++x) row[x] = colours[source[x]];
        }
        SDL_UnlockTexture(texture_);
    }
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const PageRect rect = pageRectFor(width, height);
    const SDL_Rect destination{rect.x, rect.y, rect.width, rect.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &destination);
}

void WindowBackend::presentFrame() {
    if (window_ == nullptr) return;
    drawFrame();
    showFrame();
}

void WindowBackend::showFrame() {
    SDL_RenderPresent(renderer_);
    nextFrameMs_ = SDL_GetTicks64() + FrameIntervalMs;
    frameWanted_ = false;
}

WindowBackend::Frame WindowBackend::captureFrame() {
    Frame frame;
    if (window_ == nullptr) return frame;
    drawFrame();
    SDL_GetRendererOutputSize(renderer_, &frame.width, &frame.height);
    frame.pixels.resize(static_cast<std::size_t>(frame.width) *
                        static_cast<std::size_t>(frame.height));
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, frame.pixels.data(),
                             frame.width * 4) != 0)
        return {};
    for (std::uint32_t& p : frame.pixels) p &= 0x00FFFFFFu;
    showFrame();
    return frame;
}

void WindowBackend::service(KeyQueue& queue) {
    const std::uint64_t now = SDL_GetTicks64();
    if (now >= nextEventsMs_) {
        nextEventsMs_ = now + EventIntervalMs;
        takeEvents(queue);
    }
    if (window_ != nullptr && now >= nextFrameMs_) presentFrame();
}

void WindowBackend::takeEvents(KeyQueue& queue) {
    // One pump, then the queue drained without pumping again for each event.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        handle(event, queue);
}

bool WindowBackend::waitForKey(KeyQueue& queue, std::string_view question) {
    if (window_ == nullptr) return false;
    // The terminal the program was started from says what the red value waits for.
    parts_.text.flush();
    writeQuestionLine(stderr, question);
    presentFrame();
    // A click already heard leaves the device idle, so that waiting costs nothing.
    if (audio_ != 0 && SDL_GetQueuedAudioSize(audio_) == 0) SDL_PauseAudioDevice(audio_, 1);
    while (queue.empty()) {
        SDL_Event event;
        if (SDL_WaitEvent(&event) == 0) return false;
        handle(event, queue);
        if (frameWanted_) presentFrame();
    }
    return true;
}

bool WindowBackend::waitForAnswer(KeyQueue& queue, const Question& question) {
    const bool counted = window_ != nullptr && !question.remaining.empty();
    if (counted) SDL_SetWindowTitle(window_, (title_ + " - " + question.remaining).c_str());
    const bool answered = waitForKey(queue, question.text);
    if (counted && window_ != nullptr) SDL_SetWindowTitle(window_, title_.c_str());
    return answered;
}

void WindowBackend::handle(const SDL_Event& event, KeyQueue& queue) {
    switch (event.type) {
        case SDL_QUIT: endByWindow();
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: endByWindow();
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_SHOWN: frameWanted_ = true; break;
                default: break;
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym key = event.key.keysym;
            keyDownModifiers_ = key.mod;
            if ((key.mod & KMOD_CTRL) != 0 && key.scancode == SDL_SCANCODE_C) endByWindow();
            if (auto text = keyTextForKeyDown(key.scancode, key.mod)) queue.push(*text);
            break;
        }
        case SDL_TEXTINPUT:
            if (dropsTextInput(keyDownModifiers_)) break;
            for (char c : keyTextsForText(event.text.text))
                queue.push(static_cast<std::uint8_t>(c));
            break;
        default: break;
    }
}

void WindowBackend::endByWindow() {
    closeWindow();
    parts_.text.flush();
    SDL_Quit();
    std::exit(ExitWindowClosed);
}

bool WindowBackend::openAudio() {
    if (audio_ != 0) return true;
    if (audioUnavailable_) return false;
    audioUnavailable_ = true;  // until the device is open; one try only
    StandardErrorMuted quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = ClickSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    // No change allowed: SDL converts to whatever the device plays.
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (audio_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    audioUnavailable_ = false;
    return true;
}

void WindowBackend::click(int halfPeriodSteps) {
    if (!openAudio()) return;
    const std::vector<std::int16_t> wave = clickWave(halfPeriodSteps, ClickSampleRate);
    if (wave.empty()) return;
    SDL_QueueAudio(audio_, wave.data(),
                   static_cast<std::uint32_t>(wave.size() * sizeof(std::int16_t)));
    SDL_PauseAudioDevice(audio_, 0);
}

void WindowBackend::error(std::string_view text) {
    parts_.text.flush();
    writeMessageLine(stderr, parts_.programName, text);
}

void WindowBackend::summary(std::string_view text) {
    parts_.text.flush();
    writeSummaryLine(stderr, parts_.programName, text);
}

std::unique_ptr<Backend> openSdlDesktopWindow(const BackendRequest& request) {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    const bool wayland = set("WAYLAND_DISPLAY");
    if (!wayland && !set("DISPLAY")) return nullptr;
    return WindowBackend::open(request, wayland ? "wayland,x11" : "x11");
}

}  // namespace pixmar::platform
