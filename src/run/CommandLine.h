// The command line: the command tail and the picture name cut out of it.
// Options are asked of the tail through run/Options.h.
#pragma once

#include <string>
#include <string_view>

#include "base/RunContext.h"

namespace pixmar {

// At most the first 80 characters of the raw tail, A to Z lower-cased, leading
// blanks removed, one blank appended when shorter than 80.
CommandTail normaliseCommandTail(std::string_view rawTail);

// The first word of the tail, possibly empty (no picture: the banner).
std::string pictureNameOf(const CommandTail& tail);

}  // namespace pixmar
