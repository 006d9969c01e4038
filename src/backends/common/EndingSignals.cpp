#include "backends/common/EndingSignals.h"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace pixmar::platform {

namespace {

// Those that a user or the system sends, then those of a crash. The real-time
// signals, which end the process too, follow them (their numbers are known
// only at run time).
constexpr std::array<int, 21> FixedSignals = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGVTALRM,
    SIGPROF, SIGUSR1, SIGUSR2, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT,
    SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP, SIGSYS,
};
constexpr std::size_t MaxSignals = FixedSignals.size() + 33;

// Those of a crash, whose action before ours a fault goes on to.
constexpr std::array<int, 6> CrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// Temporary outputs that a signal removes: one per output open at once, which
// a run has only one or two of.
constexpr std::size_t RemovalSlots = 4;

// The small fields first and the paths last, so that a run writes to as few
// pages of the table as it can (the paths of the slots it never arms stay
// untouched).
struct Handlers {
    std::array<int, MaxSignals> signals{};
    std::size_t count = 0;
    std::array<volatile sig_atomic_t, MaxSignals> installed{};
    bool done = false;  // installed, for the process's life
    std::array<volatile sig_atomic_t, RemovalSlots> armed{};
    void (*volatile terminalRestore)() = nullptr;
    std::array<struct sigaction, CrashSignals.size()> crashPrevious{};
    std::array<std::array<char, PATH_MAX>, RemovalSlots> paths{};
};
Handlers handlers;

// The place of a crash signal in crashPrevious, or -1.
int crashIndex(int signal) {
    for (std::size_t i = 0; i < CrashSignals.size(); ++i)
        if (CrashSignals[i] == signal) return static_cast<int>(i);
    return -1;
}

void listSignals() {
    if (handlers.count > 0) return;
    for (int s : FixedSignals) handlers.signals[handlers.count++] = s;
    for (int s = SIGRTMIN; s <= SIGRTMAX && handlers.count < MaxSignals; ++s)
        handlers.signals[handlers.count++] = s;
}

void onEndingSignal(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    for (std::size_t slot = 0; slot < RemovalSlots; ++slot) {
        if (handlers.armed[slot]) {
            ::unlink(handlers.paths[slot].data());
            handlers.armed[slot] = 0;
        }
    }
    if (void (*restore)() = handlers.terminalRestore) restore();
    // A fault of the program goes on to the action it had before (a
    // sanitizer's report, or the default); a signal sent to it, from the
    // terminal, another process or raise(), to the default action: the
    // process ends as the signal says.
    struct sigaction next {};
    next.sa_handler = SIG_DFL;
    sigemptyset(&next.sa_mask);
    for (std::size_t i = 0; i < handlers.count; ++i) {
        if (handlers.signals[i] != signal || !handlers.installed[i]) continue;
        const bool fault = info != nullptr && info->si_code > 0 && info->si_code != SI_KERNEL;
        const int crash = crashIndex(signal);
        if (fault && crash >= 0) next = handlers.crashPrevious[static_cast<std::size_t>(crash)];
        handlers.installed[i] = 0;
    }
    ::sigaction(signal, &next, nullptr);
    // Held until this handler returns; then that action takes it (a crash
    // faults again).
    ::raise(signal);
    errno = savedErrno;
}

// With the signals held. One call per signal sets ours and reads the previous
// action; a signal that the process ignores gets its SIG_IGN back before the
// signals are let through (a pending one is then discarded, never handled).
void installOnce() {
    if (handlers.done) return;
    handlers.done = true;
    struct sigaction ours {};
    ours.sa_sigaction = onEndingSignal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_SIGINFO;
    for (std::size_t i = 0; i < handlers.count; ++i) {
        const int signal = handlers.signals[i];
        struct sigaction previous {};
        if (::sigaction(signal, &ours, &previous) != 0) continue;
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) {
            ::sigaction(signal, &previous, nullptr);
            continue;
        }
        const int crash = crashIndex(signal);
        if (crash >= 0) handlers.crashPrevious[static_cast<std::size_t>(crash)] = previous;
        handlers.installed[i] = 1;
    }
}

}  // namespace

std::span<const int> endingSignals() {
    listSignals();
    return {handlers.signals.data(), handlers.count};
}

int armTemporaryRemoval(const char* path, std::size_t length) {
    if (length >= PATH_MAX) return -1;
    for (std::size_t slot = 0; slot < RemovalSlots; ++slot) {
        if (handlers.armed[slot]) continue;
        std::memcpy(handlers.paths[slot].data(), path, length);
        handlers.paths[slot][length] = '\0';
        listSignals();
        installOnce();
        handlers.armed[slot] = 1;
        return static_cast<int>(slot);
    }
    return -1;
}

void disarmTemporaryRemoval(int slot) {
    if (slot >= 0 && static_cast<std::size_t>(slot) < RemovalSlots)
        handlers.armed[static_cast<std::size_t>(slot)] = 0;
}

void setTerminalRestore(void (*restore)()) {
    EndingSignalsHeld held;
    if (restore != nullptr) {
        listSignals();
        installOnce();
    }
    handlers.terminalRestore = restore;
}

void ignoreFileSizeSignal() {
    static bool done = false;
    if (done) return;
    done = true;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

const EndingSignalsOwner& endingSignalsOwner() {
    static constexpr EndingSignalsOwner owner{endingSignals, armTemporaryRemoval,
                                              disarmTemporaryRemoval, setTerminalRestore,
                                              ignoreFileSizeSignal};
    return owner;
}

}  // namespace pixmar::platform
