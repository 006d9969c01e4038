/*
 * Connects the program's screen, keyboard, speaker and messages to the page's JavaScript
 * functions. Text is gathered in pendingText_ as long as its attribute stays the same, and is
 * flushed before other things the page is told, so that they arrive in order. Graphics are turned
 * into 32-bit pixels in frame_ and presented on a mode change, before a wait and when servicing is
 * due. The two asynchronous calls, the wait for a key and the yield, suspend the run; both set
 * nextYieldMs_ afresh afterwards.
 */
#include "backends/web/WebBackend.h"

#include <emscripten.h>

#include <array>

#include "backends/common/Cp437.h"

// The page's side of each call: page/page.js gives Module.page.
// clang-format off
EM_JS(void, pixmarPagePresent, (const std::uint32_t* frame), { Module.page.present(frame); });
EM_JS(void, pixmarPageMode, (int graphics), { Module.page.mode(graphics !== 0); });
// UTF8ToString makes a JavaScript string of the bytes, so the C++ buffer may be cleared as soon as
// the call returns.
EM_JS(void, pixmarPageText, (const char* text, int attribute), {
    Module.page.text(UTF8ToString(text), attribute);
});
EM_JS(void, pixmarPageTextCleared, (), { Module.page.textCleared(); });
EM_JS(int, pixmarPageTakeKey, (), { return Module.page.takeKey(); });
EM_JS(void, pixmarPageClick, (int halfPeriodSteps), { Module.page.click(halfPeriodSteps); });
EM_JS(void, pixmarPageMessage, (const char* text, int isError), {
    Module.page.message(UTF8ToString(text), isError !== 0);
});
EM_ASYNC_JS(int, pixmarPageWaitKey, (const char* question), {
    return await Module.page.waitKey(UTF8ToString(question));
});
EM_ASYNC_JS(void, pixmarPageYield, (), { await Module.page.yieldToBrowser(); });
// clang-format on

namespace pixmar::platform {

WebBackend::WebBackend(std::string programName)
    : programName_(std::move(programName)),
      video_(*this),
      keyboard_(*this, WebPollsPerService),
      platform_{video_, keyboard_, *this, files_, *this},
      nextYieldMs_(emscripten_get_now() + YieldIntervalMs) {}

FileError WebBackend::finishTextOutput() {
    flushText();
    return FileError::None;
}

void WebBackend::presentFrame() {
    // Each palette entry as the canvas's bytes R, G, B, A, read as one
    // little-endian word.
    const Canvas& canvas = video_.canvas();
    std::array<std::uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb6 c = canvas.palette[i];
        // Red 0x11, green 0x22 and blue 0x33 after scaling give 0xFF332211, which lies in memory
        // as 11 22 33 FF; the top byte makes the pixel opaque.
        colours[i] = 0xFF000000u | std::uint32_t{scale6To8(c.blue)} << 16 |
                     std::uint32_t{scale6To8(c.green)} << 8 | scale6To8(c.red);
    }
    for (std::size_t i = 0; i < frame_.size(); ++i) frame_[i] = colours[canvas.page[i]];
    pixmarPagePresent(frame_.data());
}

void WebBackend::modeChanged(ScreenMode mode) {
    flushText();
    // The canvas shows the page as graphics mode starts, and keeps the page
    // as it was when graphics mode ended, however fast the run went.
    presentFrame();
    pixmarPageMode(mode == ScreenMode::Graphics ? 1 : 0);
}

void WebBackend::textCleared() {
    flushText();
    pixmarPageTextCleared();
}

void WebBackend::textWritten(int, int, std::uint8_t character, std::uint8_t attribute) {
    // The -1 left by a flush equals no attribute byte, so the first character after one also comes
    // here, with nothing to send.
    if (attribute != pendingAttribute_) flushText();
    pendingAttribute_ = attribute;
    appendCp437AsUtf8(pendingText_, character);
}

void WebBackend::textLineEnded(bool) {
    // An empty line has had no character to set the attribute, so the screen's current one goes
    // with its line break.
    if (pendingAttribute_ < 0) pendingAttribute_ = video_.textAttribute();
    pendingText_ += '\n';
    flushText();
}

void WebBackend::flushText() {
    if (!pendingText_.empty()) pixmarPageText(pendingText_.c_str(), pendingAttribute_);
    pendingText_.clear();
    pendingAttribute_ = -1;
}

void WebBackend::takeKeys(KeyQueue& queue) {
    for (int key = pixmarPageTakeKey(); key >= 0; key = pixmarPageTakeKey())
        queue.push(static_cast<std::uint8_t>(key));
}

void WebBackend::service(KeyQueue& queue) {
    const double now = emscripten_get_now();
    // Polls that come early cost only this clock reading; the page is reached once the interval is
    // over.
    if (now < nextYieldMs_) return;
    // The page gets a frame and the browser its turn; keys typed meanwhile
    // are taken after it.
    flushText();
    if (video_.mode() == ScreenMode::Graphics) presentFrame();
    pixmarPageYield();
    takeKeys(queue);
    // Counted from the return, not from the due time: a yield from 100 to 116 ms makes the next
    // one due at 124.
    nextYieldMs_ = emscripten_get_now() + YieldIntervalMs;
}

bool WebBackend::waitForKey(KeyQueue& queue, std::string_view question) {
    flushText();
    if (video_.mode() == ScreenMode::Graphics) presentFrame();
    // The copy gives the view a terminating null, and the temporary lives until the whole
    // statement ends, the suspension included.
    const int key = pixmarPageWaitKey(std::string(question).c_str());
    nextYieldMs_ = emscripten_get_now() + YieldIntervalMs;
    // A negative key means that no answer came: the queue is left as it was and the caller gets
    // false.
    if (key < 0) return false;
    queue.push(static_cast<std::uint8_t>(key));
    // Keys typed beyond the answer are queued behind it, in the order the page gives them.
    takeKeys(queue);
    return true;
}

void WebBackend::click(int halfPeriodSteps) { pixmarPageClick(halfPeriodSteps); }

void WebBackend::error(std::string_view text) {
    flushText();
    pixmarPageMessage((programName_ + " : " + std::string(text)).c_str(), 1);
}

void WebBackend::summary(std::string_view text) {
    flushText();
    pixmarPageMessage((programName_ + " : " + std::string(text)).c_str(), 0);
}

}  // namespace pixmar::platform
