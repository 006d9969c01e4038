// What the programs answer before any conversion when the first argument asks
// about the program itself rather than naming a picture.
#pragma once

#include <string>
#include <string_view>

#include "base/RunContext.h"

namespace pixmar {

// "--help" and "-h" ask for the usage, "--version" and "-V" for the version;
// only the first argument, exactly as given, is looked at. A picture of such
// a name is reached through its path: "./--help".
enum class InfoRequest { None, Help, Version };
InfoRequest infoRequestOf(std::string_view firstArgument);

// The usage: the banner as plain UTF-8 text, an empty line, then the command
// form, the options, the keys, the exit codes and an example.
std::string helpText(LevelSet levels, std::string_view programName);

}  // namespace pixmar
