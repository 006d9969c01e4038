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

// A 24-bit background, then asked back (DECRQSS for SGR), then the device
// attributes, which every terminal answers, to mark the end of the replies.
constexpr char ColourQuery[] = "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[c\x1b[0m";
constexpr int ColourQueryTimeoutMs = 200;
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
    if (!depth_) depth_ = detectColourDepth();
    if (!renderer_) renderer_.emplace(*depth_);
    fitToTerminal();
    lastFrameMs_ = 0;  // the first frame goes out at the first service
}

void TerminalBackend::leaveGraphics() {
    if (!graphics_) return;
    graphics_ = false;
    restore_.giveBack();
}

ColourDepth TerminalBackend::detectColourDepth() {
    if (envIs("TERM", "linux")) return ColourDepth::Colours16;
    if (envIs("COLORTERM", "truecolor") || envIs("COLORTERM", "24bit"))
        return ColourDepth::TrueColour;
    // tmux takes 24-bit colours and converts them for the terminal it runs in.
    if (std::getenv("TMUX") != nullptr) return ColourDepth::TrueColour;
    writeOut(ColourQuery);
    std::uint64_t deadline = coarseMs() + ColourQueryTimeoutMs;
    while (!decoder_.deviceAttributesSeen()) {
        std::uint64_t now = coarseMs();
        if (now >= deadline) break;
        pollfd in{inFd_, POLLIN, 0};
        int ready = ::poll(&in, 1, static_cast<int>(deadline - now));
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && readInput(coarseMs(), earlyKeys_) <= 0) break;
    }
    // A terminal that kept the colour reports it back: "1$r" then the SGR,
    // as 48:2::1:2:3 or 48;2;1;2;3 depending on the terminal.
    const std::string& reply = decoder_.lastControlString();
    bool kept = reply.starts_with("1$r") && (reply.find(":1:2:3") != std::string::npos ||
                                             reply.find(";1;2;3") != std::string::npos);
    return kept ? ColourDepth::TrueColour : ColourDepth::Colours256;
}

void TerminalBackend::fitToTerminal() {
    winsize size{};
    int columns = DefaultColumns, rows = DefaultRows;
    if (::ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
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
    if (restore_.takeResized()) {
        fitToTerminal();
        lastFrameMs_ = 0;
    }
    if (restore_.takeScreenLost()) {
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
    renderer_->setStatusLine("");
    return !queue.empty();
}

void TerminalBackend::present(std::uint64_t nowMs) {
    lastFrameMs_ = nowMs;
    frame_.clear();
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
