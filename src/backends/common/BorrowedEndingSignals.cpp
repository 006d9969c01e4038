// The calls of EndingSignals.h in a module: each goes to the program's owner,
// which the module's entry borrows at the handshake. The module thus installs
// no handler and keeps no list of its own.
#include <cstdlib>

#include "backends/common/EndingSignals.h"

namespace pixmar::platform {

namespace {

const EndingSignalsOwner* borrowed = nullptr;

const EndingSignalsOwner& owner() {
    if (borrowed == nullptr) std::abort();
    return *borrowed;
}

}  // namespace

void borrowEndingSignals(const EndingSignalsOwner& programOwner) { borrowed = &programOwner; }

std::span<const int> endingSignals() { return owner().signals(); }

int armTemporaryRemoval(const char* path, std::size_t length) {
    return owner().armTemporaryRemoval(path, length);
}

void disarmTemporaryRemoval(int slot) { owner().disarmTemporaryRemoval(slot); }

void setTerminalRestore(void (*restore)()) { owner().setTerminalRestore(restore); }

void ignoreFileSizeSignal() { owner().ignoreFileSizeSignal(); }

}  // namespace pixmar::platform
