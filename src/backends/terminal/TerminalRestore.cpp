#include "backends/terminal/TerminalRestore.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "backends/common/EndingSignals.h"

namespace pixmar::platform {

void writeRaw(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

namespace {

// CAN first: it ends any escape sequence that a signal cut short.
constexpr char EnterGraphics[] = "\x18\x1b[?1049h\x1b[?25l";
constexpr char LeaveGraphics[] = "\x18\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
// Every image of the kitty graphics protocol deleted with its data, sent
// before the rest where such images were shown (CAN first here too).
constexpr char DeleteKittyImages[] = "\x18\x1b_Ga=d,d=A,q=2\x1b\\";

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
    volatile sig_atomic_t kittyImages = 0;  // images of the kitty protocol may be shown
    struct sigaction previousStop {
    }, previousContinue{}, previousResize{};
};
SharedState shared;
bool sharedInUse = false;

template <std::size_t N>
void writeText(int fd, const char (&text)[N]) {
    writeRaw(fd, text, N - 1);
}

// Both are async-signal-safe: write() and tcsetattr() only.
void giveTerminalBack() {
    if (!shared.applied) return;
    if (shared.kittyImages) writeText(shared.outFd, DeleteKittyImages);
    writeText(shared.outFd, LeaveGraphics);
    ::tcsetattr(shared.inFd, TCSANOW, &shared.saved);
    shared.applied = 0;
}

void takeTerminal() {
    if (!shared.graphicsWanted) return;
    // TCSANOW: keys typed ahead stay in the terminal's buffer.
    ::tcsetattr(shared.inFd, TCSANOW, &shared.raw);
    writeText(shared.outFd, EnterGraphics);
    shared.applied = 1;
}

void wake() {
    if (shared.wakeWrite >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(shared.wakeWrite, &byte, 1);
    }
}

void onStop(int) {
    int savedErrno = errno;
    giveTerminalBack();
    struct sigaction stopNow {};
    stopNow.sa_handler = SIG_DFL;
    sigemptyset(&stopNow.sa_mask);
    struct sigaction ours {};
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
    struct sigaction action {};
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
        for (int s : endingSignals()) sigaddset(&set, s);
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

void drainWakePipe() {
    char bytes[64];
    while (::read(shared.wakeRead, bytes, sizeof bytes) > 0) {}
}

}  // namespace

TerminalRestore::TerminalRestore(int inFd, int outFd) {
    if (sharedInUse) std::abort();  // one terminal at a time
    sharedInUse = true;
    shared.inFd = inFd;
    shared.outFd = outFd;
    shared.graphicsWanted = 0;
    shared.applied = 0;
    shared.kittyImages = 0;
    shared.resized = 0;
    shared.screenLost = 0;
    ::tcgetattr(inFd, &shared.saved);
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
    // The signals that end the process give the terminal back on their way.
    setTerminalRestore(giveTerminalBack);
    install(SIGTSTP, onStop, SA_RESTART, &shared.previousStop);
    install(SIGCONT, onContinue, SA_RESTART, &shared.previousContinue);
    install(SIGWINCH, onResize, SA_RESTART, &shared.previousResize);
    static bool atExitInstalled = false;
    if (!atExitInstalled) {
        std::atexit(atExit);
        atExitInstalled = true;
    }
}

TerminalRestore::~TerminalRestore() {
    giveBack();
    setTerminalRestore(nullptr);
    ::sigaction(SIGTSTP, &shared.previousStop, nullptr);
    ::sigaction(SIGCONT, &shared.previousContinue, nullptr);
    ::sigaction(SIGWINCH, &shared.previousResize, nullptr);
    if (shared.wakeRead >= 0) ::close(shared.wakeRead);
    if (shared.wakeWrite >= 0) ::close(shared.wakeWrite);
    shared.wakeRead = shared.wakeWrite = -1;
    sharedInUse = false;
}

void TerminalRestore::takeForGraphics() {
    SignalsHeld held;
    shared.graphicsWanted = 1;
    takeTerminal();
}

void TerminalRestore::giveBack() {
    SignalsHeld held;
    shared.graphicsWanted = 0;
    giveTerminalBack();
}

void TerminalRestore::showsKittyImages() { shared.kittyImages = 1; }

bool TerminalRestore::takeResized() {
    if (!shared.resized) return false;
    shared.resized = 0;
    return true;
}

bool TerminalRestore::takeScreenLost() {
    if (!shared.screenLost) return false;
    shared.screenLost = 0;
    return true;
}

int TerminalRestore::wakeFd() const { return shared.wakeRead; }

void TerminalRestore::drainWake() { drainWakePipe(); }

}  // namespace pixmar::platform
