// The one owner of the handlers of the signals that end the process.
//
// Two parts of the program must act before such a signal ends it: the output,
// whose temporary file must not be left behind, and the terminal, which must
// be given back in its own mode on its main screen. Both register here; one
// handler serves every ending signal. It removes each armed temporary file,
// gives the terminal back when a restore is set, then puts back the default
// action and raises the signal again, so that the process ends as the signal
// says (Ctrl+C thus ends a run with status 130). A crash of the program
// itself goes on to the action it had before instead (a sanitizer's report).
//
// The handlers are installed once per process, at the first registration,
// and never taken away: nothing is chained after them, so no action can be put
// back in the wrong order. A signal that the process ignores when they are
// installed (nohup's SIGHUP) keeps being ignored: it ends nothing.
//
// SIGXFSZ is the exception: it is ignored from the start (ignoreFileSizeSignal),
// so that a write past the file-size limit fails with EFBIG and is told, as
// any other failed write is, rather than ending the process.
//
// Every call here is made from the program's one thread; the handler reads
// only what it may read at any moment (single stores of sig_atomic_t, paths
// written before they are armed) and calls only async-signal-safe functions.
//
// The owner lives in the program (EndingSignals.cpp). A module that writes
// outputs itself (the window module, whose back end holds its own files)
// links BorrowedEndingSignals.cpp instead, and the program hands it its owner
// (EndingSignalsOwner below) at the handshake: the calls of this header then
// go to the program's owner, so that a process has one set of handlers and
// one list of armed files, however many copies of the back ends it maps.
#pragma once

#include <signal.h>

#include <cstddef>
#include <span>

namespace pixmar::platform {

// Every signal whose default action ends the process, besides SIGKILL and
// SIGSTOP, which cannot be caught, and SIGXFSZ (above).
std::span<const int> endingSignals();

// Holds the ending signals off while it lives (the previous mask comes back).
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : endingSignals()) sigaddset(&set, s);
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// Arms the removal of a temporary file at an ending signal; returns the slot
// to disarm, or -1 when no slot is free or the path is too long (the file is
// then not removed by a signal). Call with the signals held, between the
// creation of the file and the first moment a signal may come.
int armTemporaryRemoval(const char* path, std::size_t length);
// A single store: safe at any moment. A slot of -1 does nothing.
void disarmTemporaryRemoval(int slot);

// The terminal's restore, called by the handler before the signal goes on;
// it must be async-signal-safe. nullptr takes it away.
void setTerminalRestore(void (*restore)());

// Ignores SIGXFSZ for good (see above); a signal that was already ignored
// stays so. Done once per process, however often it is called.
void ignoreFileSizeSignal();

// The calls above as the owner serves them, for a module to borrow.
struct EndingSignalsOwner {
    std::span<const int> (*signals)();
    int (*armTemporaryRemoval)(const char* path, std::size_t length);
    void (*disarmTemporaryRemoval)(int slot);
    void (*setTerminalRestore)(void (*restore)());
    void (*ignoreFileSizeSignal)();
};

// In the program: its owner, to hand to the modules it loads.
const EndingSignalsOwner& endingSignalsOwner();

// In a module (BorrowedEndingSignals.cpp): the program's owner, to which the
// calls above go from now on. Called by the module's entry before any of them;
// one called earlier ends the process (abort), as a broken handshake would.
void borrowEndingSignals(const EndingSignalsOwner& owner);

}  // namespace pixmar::platform
