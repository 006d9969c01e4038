#include "backends/terminal/TerminalBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "backends/common/MessageLine.h"

namespace pixmar::platform {

namespace {

// A 24-bit background, then asked back (DECRQSS for SGR).
constexpr char ColourQuery[] = "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\";
// Whether the terminal shows images of the kitty graphics protocol: a one-pixel
// image, queried only (a=q), whose reply ("Gi=31;OK") comes before that to
// the device attributes in the terminals that know the protocol.
constexpr char KittyQuery[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
// The sizes in pixels of the text area and of a cell, then the device
// attributes (sixel graphics is attribute 4), which every terminal answers,
// to mark the end of the replies. A terminal that answers nothing costs the
// wait, once.
constexpr char GraphicsQuery[] = "\x1b[14t\x1b[16t\x1b[c\x1b[0m";
constexpr int QueryTimeoutMs = 100;
// How long after the queries the terminal is given back only once their
// replies are in, so that none comes after the program and lands at the
// shell's prompt as text. A run that lasts longer never waits.
constexpr int LateReplyPatienceMs = 1000;
constexpr int DefaultColumns = 80;
constexpr int DefaultRows = 24;

std::uint64_t coarseMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000u +
           static_cast<std::uint64_t>(t.tv_nsec) / 1000000u;
}

bool envIs(const char* name, std::string_view value) {
    const char* v = std::getenv(name);
    return v != nullptr && value == v;
}

// 24-bit colours known without asking: from COLORTERM, or inside tmux, which
// takes them and converts them for the terminal it runs in.
bool colourDepthKnown() {
    return envIs("COLORTERM", "truecolor") || envIs("COLORTERM", "24bit") ||
           std::getenv("TMUX") != nullptr;
}

}  // namespace

TerminalBackend::TerminalBackend(std::string programName, int inFd, std::FILE* out, std::FILE* err)
    : inFd_(inFd),
      outFd_(::fileno(out)),
      out_(out),
      err_(err),
      restore_(inFd, ::fileno(out)),
      parts_(std::move(programName), out, true, {*this, PollsPerService, *this, *this, this}) {}

TerminalBackend::~TerminalBackend() {
    leaveGraphics();
    parts_.text.flush();
}

void TerminalBackend::enterGraphics() {
    if (graphics_) return;
    graphics_ = true;
    restore_.takeForGraphics();
    if (!depth_) askTerminal();
    if (!renderer_) makeRenderers();
    fitToTerminal();
    lastFrameMs_ = 0;  // the first frame goes out at the first service
}

void TerminalBackend::leaveGraphics() {
    if (!graphics_) return;
    awaitLateReplies();
    graphics_ = false;
    restore_.giveBack();
}

void TerminalBackend::askTerminal() {
    // The Linux console has 16 colours and no graphics, and would show the
    // queries as text.
    if (envIs("TERM", "linux")) {
        depth_ = ColourDepth::Colours16;
        return;
    }
    writeOut(std::string(colourDepthKnown() ? "" : ColourQuery) + KittyQuery + GraphicsQuery);
    askedMs_ = coarseMs();
    std::uint64_t deadline = askedMs_ + QueryTimeoutMs;
    while (!decoder_.deviceAttributesSeen()) {
        std::uint64_t now = coarseMs();
        if (now >= deadline) break;
        pollfd in{inFd_, POLLIN, 0};
        int ready = ::poll(&in, 1, static_cast<int>(deadline - now));
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && readInput(coarseMs(), earlyKeys_) <= 0) break;
    }
    // A terminal slow to answer (kitty starting up on a busy machine takes
    // hundreds of milliseconds) is not waited for: half blocks meanwhile, and
    // its replies are taken when they come.
    repliesLate_ = !decoder_.deviceAttributesSeen();
    takeReplies();
}

void TerminalBackend::awaitLateReplies() {
    // Keys that come meanwhile are the run's no more: they go with the replies.
    KeyQueue dropped;
    const std::uint64_t deadline = askedMs_ + LateReplyPatienceMs;
    while (repliesLate_ && !decoder_.deviceAttributesSeen()) {
        const std::uint64_t now = coarseMs();
        if (now >= deadline) break;
        pollfd in{inFd_, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(deadline - now));
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && readInput(coarseMs(), dropped) <= 0) break;
    }
}

void TerminalBackend::takeReplies() {
    if (colourDepthKnown()) {
        depth_ = ColourDepth::TrueColour;
    } else {
        // A terminal that kept the colour reports it back: "1$r" then the SGR,
        // as 48:2::1:2:3 or 48;2;1;2;3 depending on the terminal.
        const std::string& reply = decoder_.lastControlString();
        bool kept = reply.starts_with("1$r") && (reply.find(":1:2:3") != std::string::npos ||
                                                 reply.find(";1;2;3") != std::string::npos);
        depth_ = kept ? ColourDepth::TrueColour : ColourDepth::Colours256;
    }
    // Sixel where the terminal says it draws them and the size of a cell in
    // pixels is known: from the terminal's own size, or its replies. The size
    // of a cell also shapes half blocks.
    sixelDrawn_ = decoder_.hasDeviceAttribute(4);
    kittyDrawn_ = decoder_.lastApplicationString().starts_with("Gi=31;OK");
    winsize size{};
    if (::ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
        size.ws_xpixel >= size.ws_col && size.ws_ypixel >= size.ws_row) {
        sixelCell_ =
            KeyDecoder::PixelSize{size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row};
    } else if (decoder_.cellPixels().width > 0 && decoder_.cellPixels().height > 0) {
        sixelCell_ = decoder_.cellPixels();
    } else if (decoder_.windowPixels().width > 0 && size.ws_col > 0 && size.ws_row > 0) {
        sixelCell_ = KeyDecoder::PixelSize{decoder_.windowPixels().width / size.ws_col,
                                           decoder_.windowPixels().height / size.ws_row};
    }
    if (sixelCell_ && (sixelCell_->width <= 0 || sixelCell_->height <= 0)) sixelCell_.reset();
}

void TerminalBackend::makeRenderers() {
    if (sixelCell_)
        renderer_.emplace(*depth_, CellShape{sixelCell_->width, sixelCell_->height});
    else
        renderer_.emplace(*depth_);
    pixels_.reset();
    if (sixelCell_ && kittyDrawn_) {
        restore_.showsKittyImages();
        pixels_.emplace(PixelProtocol::Kitty, sixelCell_->width, sixelCell_->height);
    } else if (sixelCell_ && sixelDrawn_) {
        pixels_.emplace(PixelProtocol::Sixel, sixelCell_->width, sixelCell_->height);
    }
    renderer_->setStatus(question_);
    if (pixels_) pixels_->setStatus(question_);
}

void TerminalBackend::fitToTerminal() {
    winsize size{};
    int columns = DefaultColumns, rows = DefaultRows;
    if (::ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
    // Pixels where the page fits at scale 1, else half blocks; the one taken
    // draws everything anew. Half blocks after kitty's images take them away
    // first: clearing the text need not delete them.
    const bool hadPixels = usePixels_;
    usePixels_ = pixels_ && pixelPageFits(columns, rows, sixelCell_->width, sixelCell_->height);
    if (hadPixels && !usePixels_ && kittyDrawn_) deleteImages_ = true;
    if (usePixels_)
        pixels_->resize(columns, rows);
    else
        renderer_->resize(columns, rows);
}

std::int64_t TerminalBackend::readInput(std::uint64_t nowMs, KeyQueue& queue) {
    std::array<std::uint8_t, 256> bytes;
    std::int64_t total = 0;
    for (;;) {
        ssize_t n = ::read(inFd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            total = -1;
            break;
        }
        if (n == 0) break;
        total += n;
        decoder_.feed(std::span(bytes.data(), static_cast<std::size_t>(n)), nowMs, queue);
        if (static_cast<std::size_t>(n) < bytes.size()) break;
    }
    decoder_.expire(nowMs, queue);
    return total;
}

void TerminalBackend::takeSignalNotes() {
    if (!graphics_) return;
    if (repliesLate_ && decoder_.deviceAttributesSeen()) {
        // The replies have come after all: everything drawn anew as they say.
        repliesLate_ = false;
        takeReplies();
        makeRenderers();
        fitToTerminal();
        lastFrameMs_ = 0;
    }
    if (restore_.takeResized()) {
        fitToTerminal();
        lastFrameMs_ = 0;
    }
    if (restore_.takeScreenLost()) {
        if (usePixels_)
            pixels_->invalidate();
        else
            renderer_->invalidate();
        lastFrameMs_ = 0;
    }
}

void TerminalBackend::service(KeyQueue& queue) {
    while (auto key = earlyKeys_.pop()) queue.push(*key);
    // Outside graphics mode the terminal is in its own (line) mode and a read
    // would wait for a whole line: no key is taken then.
    if (!graphics_) return;
    std::uint64_t now = coarseMs();
    if (now - lastReadMs_ >= ReadIntervalMs) {
        lastReadMs_ = now;
        readInput(now, queue);
    }
    takeSignalNotes();
    if (now - lastFrameMs_ >= FrameIntervalMs) present(now);
}

void TerminalBackend::takePending(KeyQueue& queue) {
    while (auto key = earlyKeys_.pop()) queue.push(*key);
    if (!graphics_) return;
    std::uint64_t now = coarseMs();
    lastReadMs_ = now;
    readInput(now, queue);
}

bool TerminalBackend::waitForKey(KeyQueue& queue, std::string_view question) {
    return waitForAnswer(queue, Question{std::string(question), {}, {}});
}

bool TerminalBackend::waitForAnswer(KeyQueue& queue, const Question& question) {
    while (auto key = earlyKeys_.pop()) queue.push(*key);
    // Answers are read in graphics mode only, where the terminal is raw.
    if (!graphics_) return !queue.empty();
    // Worded for the terminal's width, and again after a resize.
    question_ = question;
    if (pixels_) pixels_->setStatus(question);
    renderer_->setStatus(question);
    present(coarseMs());
    bool open = true;
    while (queue.empty() && open) {
        std::optional<std::uint64_t> escapeWait = decoder_.msUntilExpiry(coarseMs());
        std::array<pollfd, 2> fds{{{inFd_, POLLIN, 0}, {restore_.wakeFd(), POLLIN, 0}}};
        int timeout = escapeWait ? static_cast<int>(*escapeWait) + 1 : -1;
        int ready = ::poll(fds.data(), restore_.wakeFd() >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR) break;
        std::uint64_t now = coarseMs();
        if (ready > 0 && fds[1].revents != 0) restore_.drainWake();
        if (ready > 0 && fds[0].revents != 0) {
            // Readable but nothing to read (VMIN 0 gives 0 bytes at the end):
            // the terminal has hung up and no key can come any more.
            if (readInput(now, queue) <= 0) open = false;
        } else {
            decoder_.expire(now, queue);
        }
        takeSignalNotes();
        if (lastFrameMs_ == 0) present(now);
    }
    question_ = Question{};
    if (pixels_) pixels_->setStatusLine("");
    renderer_->setStatusLine("");
    return !queue.empty();
}

void TerminalBackend::present(std::uint64_t nowMs) {
    lastFrameMs_ = nowMs;
    frame_.clear();
    if (deleteImages_) {
        deleteImages_ = false;
        frame_ += KittyDeleteAll;
    }
    if (usePixels_)
        pixels_->render(parts_.video.canvas(), frame_);
    else
        renderer_->render(parts_.video.canvas(), frame_);
    writeOut(frame_);
}

void TerminalBackend::writeOut(std::string_view bytes) {
    std::fflush(out_);
    writeRaw(outFd_, bytes.data(), bytes.size());
}

void TerminalBackend::click(int) {
    parts_.text.flush();
    writeOut("\a");
}

void TerminalBackend::error(std::string_view text) {
    leaveGraphics();
    parts_.text.flush();
    writeMessageLine(err_, parts_.programName, text);
}

void TerminalBackend::summary(std::string_view text) {
    leaveGraphics();
    parts_.text.flush();
    writeSummaryLine(err_, parts_.programName, text);
}

}  // namespace pixmar::platform
