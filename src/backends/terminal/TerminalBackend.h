// The terminal back end, for a person at a terminal, local or over SSH.
//
// Text mode is written to the terminal's normal screen as a stream (TextStream,
// with colours), so the banner and the closing screen stay visible after the
// program has ended; the banner never leaves the normal screen.
//
// Graphics mode takes the alternate screen with the cursor hidden and the
// terminal in raw mode, and shows the page in pixels (PixelRenderer) where the
// size of the terminal's cells in pixels is known, the page fits at scale 1,
// and the terminal answers that it shows images of the kitty graphics
// protocol (its reply to a query of one) or draws sixel graphics (attribute 4
// of its device attributes), else with half-block cells (CellRenderer). The
// kitty protocol comes first where a terminal has both: its pixels are the
// palette's 8-bit colours exactly where sixel's are percents, and a band sent
// again replaces its image instead of piling another on it; fitted to the terminal and re-fitted when
// it is resized. Leaving the alternate screen takes the picture away with it. Frames are sent at
// most every FrameIntervalMs, only the cells that changed. Colours are 24-bit
// where the terminal has them (COLORTERM, tmux, or a terminal that answers a
// query for them), 16 on the Linux console, 256 otherwise.
//
// Keys: polls only count down (see Keyboard.h); every PollsPerService polls the
// back end reads a coarse clock, and reads the terminal when a millisecond or
// more has passed since it last did. A wait for an answer blocks in poll() and
// uses no processor time. Keys are decoded by KeyDecoder.
//
// A question is shown on the last row, or the last two, in the longest of its
// wordings that keeps every key in view at the terminal's width.
//
// The speaker's click is the terminal bell. Messages go to standard error,
// with the terminal back on its normal screen and in its own settings.
//
// The terminal is given back as it was found (settings, normal screen, cursor)
// however the program ends, by TerminalRestore; Ctrl+C ends a run with status
// 130, and after Ctrl+Z the page is drawn again when the program continues.
// A run that ends before the terminal has answered the queries gives it back
// once the replies are in (up to a second after the queries), so that none is
// left for the shell to echo at its prompt.
//
// Only one TerminalBackend may exist at a time: the signal handlers share its
// state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "backends/common/Backend.h"
#include "backends/common/BackendParts.h"
#include "backends/terminal/CellRenderer.h"
#include "backends/terminal/PixelRenderer.h"
#include "backends/terminal/TerminalKeys.h"
#include "backends/terminal/TerminalRestore.h"

namespace pixmar::platform {

class TerminalBackend final : public Backend,
                              private ModeListener,
                              private KeyDevice,
                              private Speaker,
                              private Messages {
public:
    static constexpr std::uint32_t PollsPerService = 1024;
    static constexpr std::uint64_t ReadIntervalMs = 1;
    static constexpr std::uint64_t FrameIntervalMs = 33;  // about 30 frames a second

    // Keys come from the terminal at inFd, text and frames go to `out` (the
    // same terminal), messages to `err`.
    TerminalBackend(std::string programName, int inFd, std::FILE* out, std::FILE* err);
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;
    ~TerminalBackend() override;

    Platform& platform() override { return parts_.platform; }
    FileError finishTextOutput() override {
        parts_.text.flush();
        return parts_.text.failure();
    }

private:
    // ModeListener: the alternate screen in raw mode, and back
    void enterGraphics() override;
    void leaveGraphics() override;
    // KeyDevice
    void service(KeyQueue& queue) override;
    bool waitForKey(KeyQueue& queue, std::string_view question) override;
    bool waitForAnswer(KeyQueue& queue, const Question& question) override;
    void takePending(KeyQueue& queue) override;
    // Speaker
    void click(int halfPeriodSteps) override;
    // Messages
    void error(std::string_view text) override;
    void summary(std::string_view text) override;

    // Asks the terminal once what it can show: its colours, whether it draws
    // sixel graphics or kitty's images, the size of a cell in pixels. Waits
    // QueryTimeoutMs at most; replies never reach the keys. Replies that come
    // later are taken when they come (takeSignalNotes).
    void askTerminal();
    // Before the terminal is given back: the replies still awaited, read as
    // they come until LateReplyPatienceMs after the queries.
    void awaitLateReplies();
    // What the replies so far say, and the terminal's size.
    void takeReplies();
    // The half-block and pixel renderers for what takeReplies found.
    void makeRenderers();
    void fitToTerminal();
    // Reads and decodes what the terminal has sent: the number of bytes read,
    // -1 when the read failed.
    std::int64_t readInput(std::uint64_t nowMs, KeyQueue& queue);
    // Acts on a resize or a return from a stop noted by the signal handlers,
    // and on the terminal's replies when they came after the wait.
    void takeSignalNotes();
    void present(std::uint64_t nowMs);
    void writeOut(std::string_view bytes);

    int inFd_;
    int outFd_;
    std::FILE* out_;
    std::FILE* err_;
    TerminalRestore restore_;
    BackendParts parts_;

    bool graphics_ = false;
    KeyDecoder decoder_;
    KeyQueue earlyKeys_;  // keys that came in while the terminal was asked about colours
    std::optional<ColourDepth> depth_;
    std::optional<CellRenderer> renderer_;            // half blocks, or
    std::optional<PixelRenderer> pixels_;             // the page in pixels
    std::optional<KeyDecoder::PixelSize> sixelCell_;  // a cell in pixels, when known
    bool sixelDrawn_ = false;                         // the terminal draws sixel graphics
    bool kittyDrawn_ = false;    // the terminal shows images of the kitty graphics protocol
    bool deleteImages_ = false;  // kitty's images to be taken away before the next frame
    bool usePixels_ = false;     // and the page fits it at its size now
    bool repliesLate_ = false;   // the wait for the replies ran out before they came
    Question question_;          // the question being asked, if any
    std::uint64_t askedMs_ = 0;  // when the terminal was asked
    std::uint64_t lastReadMs_ = 0;
    std::uint64_t lastFrameMs_ = 0;
    std::string frame_;
};

}  // namespace pixmar::platform
