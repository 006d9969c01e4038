// Writes the C++ definition of builtModuleIdentity (backends/common/BuiltModules.h):
// the size and build-id of each module file named, keyed by its file name.
// The build runs it once the modules are linked, so that the programs accept
// exactly those files.
//
//   module-identities OUTPUT.cpp MODULE.so...
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "backends/common/ModuleLoader.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: module-identities OUTPUT.cpp MODULE.so...\n");
        return 2;
    }
    std::ostringstream out;
    out << "// Written by the build (tools/module-identities.cpp): the modules built\n"
           "// with the programs. Not to be edited.\n"
           "#include \"backends/common/BuiltModules.h\"\n\n"
           "namespace pixmar::platform {\n\n"
           "ModuleIdentity builtModuleIdentity(std::string_view fileName) {\n";
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i];
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const pixmar::platform::ModuleIdentity identity =
            fd < 0 ? pixmar::platform::ModuleIdentity{} : pixmar::platform::moduleIdentityOf(fd);
        if (fd >= 0) ::close(fd);
        if (!identity.known()) {
            std::fprintf(stderr, "module-identities: %s: no ELF module with a build-id\n",
                         path.c_str());
            return 1;
        }
        out << "    if (fileName == \"" << path.substr(path.rfind('/') + 1) << "\")\n"
            << "        return {" << identity.size << "u, std::string(\"";
        char hex[8];
        for (unsigned char byte : identity.buildId) {
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out << hex;
        }
        out << "\", " << identity.buildId.size() << ")};\n";
    }
    out << "    return {};\n}\n\n}  // namespace pixmar::platform\n";
    // Rewritten only when it changes, so that the programs relink only then.
    std::ifstream old(argv[1], std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(old), {}};
    if (before == out.str()) return 0;
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out.str();
    return file.good() ? 0 : 1;
}
