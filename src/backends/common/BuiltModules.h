// The identities of the modules built with the programs, recorded by the
// build once the modules are linked (tools/module-identities.cpp writes the
// definition): what the loader accepts before the dynamic loader sees a file.
#pragma once

#include <string_view>

#include "backends/common/ModuleLoader.h"

namespace pixmar::platform {

// The module of file name `fileName` ("pixmar-window.so") as built; unknown
// (size 0) for a name the build made no module of.
ModuleIdentity builtModuleIdentity(std::string_view fileName);

}  // namespace pixmar::platform
