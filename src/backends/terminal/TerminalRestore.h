// The terminal given back as it was found, however the program ends.
//
// TerminalRestore saves the terminal's settings and, while the program is in
// graphics mode, holds it in raw mode on the alternate screen with the cursor
// hidden. It gives the terminal back when graphics mode is left, when it is
// destroyed, at exit, and on the way of every signal that ends the process
// (the handlers of backends/common/EndingSignals.h, which then end it as it
// would have ended: Ctrl+C thus ends a run with status 130). Ctrl+Z gives the terminal back while the
// program is stopped and takes it again when it continues; the continue and a
// resize are noted for the program, and wake it through a pipe.
//
// The handlers use only async-signal-safe calls (write, tcsetattr, raise,
// sigaction, sigprocmask). Only one TerminalRestore may exist at a time: the
// handlers share its state.
#pragma once

#include <cstddef>

namespace pixmar::platform {

// Writes all of bytes to fd, again after EINTR, and gives up on an error;
// async-signal-safe.
void writeRaw(int fd, const char* bytes, std::size_t length);

class TerminalRestore {
public:
    // Keys come from inFd, the screen is outFd; both name the same terminal.
    TerminalRestore(int inFd, int outFd);
    TerminalRestore(const TerminalRestore&) = delete;
    TerminalRestore& operator=(const TerminalRestore&) = delete;
    // Gives the terminal back and puts back the actions of the job-control
    // signals (the ending signals then no longer restore anything).
    ~TerminalRestore();

    // Raw mode and the alternate screen, from now until giveBack. Keys typed
    // ahead stay in the terminal's buffer.
    void takeForGraphics();
    void giveBack();
    // From now on, giving the terminal back first deletes every image of the
    // kitty graphics protocol.
    void showsKittyImages();

    // True once after the terminal was resized, or after the program came back
    // from a stop (the screen must then be drawn again).
    bool takeResized();
    bool takeScreenLost();

    // Readable when a signal has noted something; -1 when there is no pipe.
    int wakeFd() const;
    void drainWake();
};

}  // namespace pixmar::platform
