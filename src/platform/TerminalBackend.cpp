#include "platform/TerminalBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/MessageLine.h"

namespace pixmar::platform {

namespace {

// CAN first: it ends any escape sequence that a signal cut short.
constexpr char EnterGraphics[] = "\x18\x1b[?1049h\x1b[?25l";
constexpr char LeaveGraphics[] = "\x18\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
// A 24-bit background, then asked back (DECRQSS for SGR), then the device
// attributes, which every terminal answers, to mark the end of the replies.
constexpr char ColourQuery[] = "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[c\x1b[0m";
constexpr int ColourQueryTimeoutMs = 200;
constexpr int DefaultColumns = 80;
constexpr int DefaultRows = 24;

constexpr std::array<int, 9> EndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                              SIGABRT, SIGBUS, SIGFPE, SIGILL};

// What the signal handlers need. Only async-signal-safe calls touch it there.
struct SharedState {
    int inFd = -1;
    int outFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    termios saved{};
    termios raw{};
    volatile sig_atomic_t graphicsWanted = 0;  // the program is in graphics mode
    volatile sig_atomic_t applied = 0;         // raw mode and the alternate screen are in force
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t screenLost = 0;
    std::array<struct sigaction, EndingSignals.size()> previousEnding{};
    struct sigaction previousStop{}, previousContinue{}, previousResize{};
};
SharedState shared;
bool sharedInUse = false;

void writeRaw(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

template <std::size_t N>
void writeRaw(int fd, const char (&text)[N]) {
    writeRaw(fd, text, N - 1);
}

// Both are async-signal-safe: write() and tcsetattr() only.
void giveTerminalBack() {
    if (!shared.applied) return;
    writeRaw(shared.outFd, LeaveGraphics);
    ::tcsetattr(shared.inFd, TCSANOW, &shared.saved);
    shared.applied = 0;
}

void takeTerminal() {
    if (!shared.graphicsWanted) return;
    // TCSANOW: keys typed ahead stay in the terminal's buffer.
    ::tcsetattr(shared.inFd, TCSANOW, &shared.raw);
    writeRaw(shared.outFd, EnterGraphics);
    shared.applied = 1;
}

void wake() {
    if (shared.wakeWrite >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(shared.wakeWrite, &byte, 1);
    }
}

void onEndingSignal(int signal) {
    int savedErrno = errno;
    giveTerminalBack();
    // SA_RESETHAND has put back the default action: the signal, raised again,
    // ends the process when this handler returns (a crash re-faults).
    ::raise(signal);
    errno = savedErrno;
}

void onStop(int) {
    int savedErrno = errno;
    giveTerminalBack();
    struct sigaction stopNow{};
    stopNow.sa_handler = SIG_DFL;
    sigemptyset(&stopNow.sa_mask);
    struct sigaction ours{};
    ::sigaction(SIGTSTP, &stopNow, &ours);
    sigset_t stopSet, previous;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGTSTP);
    ::raise(SIGTSTP);
    // The stop happens here; SIGCONT takes the terminal again.
    ::sigprocmask(SIG_UNBLOCK, &stopSet, &previous);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    errno = savedErrno;
}

void onContinue(int) {
    int savedErrno = errno;
    // Also after a SIGSTOP, when the shell may have changed the settings.
    takeTerminal();
    shared.screenLost = 1;
    wake();
    errno = savedErrno;
}

void onResize(int) {
    int savedErrno = errno;
    shared.resized = 1;
    wake();
    errno = savedErrno;
}

void atExit() { giveTerminalBack(); }

void install(int signal, void (*handler)(int), int flags, struct sigaction* previous) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(signal, &action, previous);
}

// The signals whose handlers change the terminal, held off while the program
// changes it itself.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : EndingSignals) sigaddset(&set, s);
        sigaddset(&set, SIGTSTP);
        sigaddset(&set, SIGCONT);
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

std::uint64_t coarseMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000000u;
}

bool envIs(const char* name, std::string_view value) {
    const char* v = std::getenv(name);
    return v != nullptr && value == v;
}

void drainWakePipe() {
    char bytes[64];
    while (::read(shared.wakeRead, bytes, sizeof bytes) > 0) {
    }
}

}  // namespace

TerminalBackend::TerminalBackend(std::string programName, int inFd, std::FILE* out, std::FILE* err)
    : programName_(std::move(programName)),
      inFd_(inFd),
      outFd_(::fileno(out)),
      out_(out),
      err_(err),
      text_(out, true),
      video_(*this),
      keyboard_(*this, PollsPerService),
      platform_{video_, keyboard_, *this, files_, *this} {
    if (sharedInUse) std::abort();  // one terminal back end at a time
    sharedInUse = true;
    shared.inFd = inFd_;
    shared.outFd = outFd_;
    shared.graphicsWanted = 0;
    shared.applied = 0;
    shared.resized = 0;
    shared.screenLost = 0;
    ::tcgetattr(inFd_, &shared.saved);
    // Raw input, but signals from the keyboard (Ctrl+C, Ctrl+Z) and output
    // processing (line feed as a new line) stay as they are.
    shared.raw = shared.saved;
    shared.raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    shared.raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    shared.raw.c_cc[VMIN] = 0;
    shared.raw.c_cc[VTIME] = 0;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) == 0) {
        shared.wakeRead = pipeFds[0];
        shared.wakeWrite = pipeFds[1];
    }
    for (std::size_t i = 0; i < EndingSignals.size(); ++i)
        install(EndingSignals[i], onEndingSignal, SA_RESETHAND, &shared.previousEnding[i]);
    install(SIGTSTP, onStop, SA_RESTART, &shared.previousStop);
    install(SIGCONT, onContinue, SA_RESTART, &shared.previousContinue);
    install(SIGWINCH, onResize, SA_RESTART, &shared.previousResize);
    static bool atExitInstalled = false;
    if (!atExitInstalled) {
        std::atexit(atExit);
        atExitInstalled = true;
    }
}

TerminalBackend::~TerminalBackend() {
    leaveGraphics();
    text_.flush();
    for (std::size_t i = 0; i < EndingSignals.size(); ++i)
        ::sigaction(EndingSignals[i], &shared.previousEnding[i], nullptr);
    ::sigaction(SIGTSTP, &shared.previousStop, nullptr);
    ::sigaction(SIGCONT, &shared.previousContinue, nullptr);
    ::sigaction(SIGWINCH, &shared.previousResize, nullptr);
    if (shared.wakeRead >= 0) ::close(shared.wakeRead);
    if (shared.wakeWrite >= 0) ::close(shared.wakeWrite);
    shared.wakeRead = shared.wakeWrite = -1;
    sharedInUse = false;
}

void TerminalBackend::modeChanged(ScreenMode mode) {
    text_.modeChanged(mode);
    if (mode == ScreenMode::Graphics)
        enterGraphics();
    else
        leaveGraphics();
}

void TerminalBackend::enterGraphics() {
    if (graphics_) return;
    graphics_ = true;
    {
        SignalsHeld held;
        shared.graphicsWanted = 1;
        takeTerminal();
    }
    if (!depth_) depth_ = detectColourDepth();
    if (!renderer_) renderer_.emplace(*depth_);
    fitToTerminal();
    lastFrameMs_ = 0;  // the first frame goes out at the first service
}

void TerminalBackend::leaveGraphics() {
    if (!graphics_) return;
    graphics_ = false;
    SignalsHeld held;
    shared.graphicsWanted = 0;
    giveTerminalBack();
}

ColourDepth TerminalBackend::detectColourDepth() {
    if (envIs("TERM", "linux")) return ColourDepth::Colours16;
    if (envIs("COLORTERM", "truecolor") || envIs("COLORTERM", "24bit")) return ColourDepth::TrueColour;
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
    bool kept = reply.starts_with("1$r") &&
                (reply.find(":1:2:3") != std::string::npos || reply.find(";1;2;3") != std::string::npos);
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
    if (shared.resized) {
        shared.resized = 0;
        fitToTerminal();
        lastFrameMs_ = 0;
    }
    if (shared.screenLost) {
        shared.screenLost = 0;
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
    while (auto key = earlyKeys_.pop()) queue.push(*key);
    // Answers are read in graphics mode only, where the terminal is raw.
    if (!graphics_) return !queue.empty();
    renderer_->setStatusLine(question);
    present(coarseMs());
    bool open = true;
    while (queue.empty() && open) {
        std::optional<std::uint64_t> escapeWait = decoder_.msUntilExpiry(coarseMs());
        std::array<pollfd, 2> fds{{{inFd_, POLLIN, 0}, {shared.wakeRead, POLLIN, 0}}};
        int timeout = escapeWait ? static_cast<int>(*escapeWait) + 1 : -1;
        int ready = ::poll(fds.data(), shared.wakeRead >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR) break;
        std::uint64_t now = coarseMs();
        if (ready > 0 && fds[1].revents != 0) drainWakePipe();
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
    renderer_->render(video_.canvas(), frame_);
    writeOut(frame_);
}

void TerminalBackend::writeOut(std::string_view bytes) {
    std::fflush(out_);
    writeRaw(outFd_, bytes.data(), bytes.size());
}

void TerminalBackend::click(int) {
    text_.flush();
    writeOut("\a");
}

void TerminalBackend::error(std::string_view text) {
    leaveGraphics();
    text_.flush();
    writeMessageLine(err_, programName_, text);
}

}  // namespace pixmar::platform
