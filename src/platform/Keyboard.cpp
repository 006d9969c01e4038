/*
 * Aborts the program when countQuietPolls is given too many polls.
 */
#include "platform/Keyboard.h"

#include <cstdlib>

namespace pixmar::platform {

// Abort runs no destructors or atexit handlers.
void pollOverCount() { std::abort(); }

}  // namespace pixmar::platform
