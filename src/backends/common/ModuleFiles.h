// Where the programs look for the modules they load at run time (the window,
// the library decoders): only where the program itself lies, beside it in the
// build tree, and in the module directory of the tree it was installed in,
// found from the program's own place. Never the current directory or a search
// path, so that nobody can slip another module in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pixmar::platform {

// The running program's absolute path (/proc/self/exe); empty when unknown.
std::string executablePath();

// The files tried for the module `fileName`, in order, for a program at
// `program` (an absolute path): beside it, then in `installedModuleDir`, the
// module directory of the installation relative to the program's own
// ("../lib/pixmar"; ignored when empty or absolute). Empty when the path has
// no directory part.
std::vector<std::string> moduleCandidates(std::string_view program,
                                          std::string_view installedModuleDir,
                                          std::string_view fileName);

}  // namespace pixmar::platform
