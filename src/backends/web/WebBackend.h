// The browser back end: the program compiled to WebAssembly and driven by its
// page (page/pixmar.html). The page shows the graphics page on a canvas
// through its palette, the text screens as text under it, and the question
// with its answer buttons; keys typed on the page and the buttons answer, the
// speaker clicks through Web Audio, and the files are in memory: the picture
// handed over by the page, the outputs kept for it to offer as downloads.
//
// The run keeps its structure: a wait for an answer suspends it (Asyncify)
// until the page has a key, and the keyboard's servicing hands the page back
// to the browser at least every `YieldIntervalMs`, presenting a frame first,
// so that the page stays responsive while a pass runs.
//
// Everything the page is told goes through the functions of `Module.page`
// (page/page.js); nothing here knows the page's elements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backends/common/Backend.h"
#include "backends/web/MemoryFiles.h"

namespace pixmar::platform {

inline constexpr std::uint32_t WebPollsPerService = 1024;
inline constexpr double YieldIntervalMs = 8;  // half a frame at 60 frames a second

class WebBackend final : public Backend,
                         private VideoSink,
                         private KeyDevice,
                         private Speaker,
                         private Messages {
public:
    explicit WebBackend(std::string programName);
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    Platform& platform() override { return platform_; }
    FileError finishTextOutput() override;
    MemoryFiles& files() { return files_; }
    const Video& video() const { return video_; }
    // Draws the page on the canvas now.
    void presentFrame();

private:
    // VideoSink: text mode goes to the page's text screen as it is written.
    void modeChanged(ScreenMode mode) override;
    void textCleared() override;
    void textWritten(int row, int column, std::uint8_t character, std::uint8_t attribute) override;
    void textLineEnded(bool scrolled) override;
    // KeyDevice
    void service(KeyQueue& queue) override;
    bool waitForKey(KeyQueue& queue, std::string_view question) override;
    void takePending(KeyQueue& queue) override { takeKeys(queue); }
    // Speaker
    void click(int halfPeriodSteps) override;
    // Messages
    void error(std::string_view text) override;
    void summary(std::string_view text) override;

    void takeKeys(KeyQueue& queue);
    void flushText();

    std::string programName_;
    Video video_;
    Keyboard keyboard_;
    MemoryFiles files_;
    Platform platform_;
    double nextYieldMs_ = 0;
    // The visible page through the palette, as the canvas takes it.
    std::vector<std::uint32_t> frame_ = std::vector<std::uint32_t>(VisibleBytes);
    std::string pendingText_;  // UTF-8, of one attribute
    int pendingAttribute_ = -1;
};

}  // namespace pixmar::platform
