// The one loader of the modules the programs take at run time: the window
// back end (pixmar-window.so) and the picture decoders, one module per format
// (pixmar-png.so, pixmar-jpeg.so, pixmar-gif.so, pixmar-webp.so).
//
// Where: only where the program itself lies (/proc/self/exe), beside it in
// the build tree, then in the module directory of the tree it was installed
// in, found from the program's own place; never the current directory or a
// search path, so that nobody can slip another module in.
//
// Which file: a candidate is opened (never blocking, so a FIFO cannot hold
// the run) and checked on that descriptor before the dynamic loader sees it:
// a regular file of exactly the size, and with the same build identity (the
// linker's GNU build-id note), as the module built with the program. A file
// cut short, another build's module or anything else in its place is passed
// over without being mapped, as a missing one is.
//
// The handshake: every module exports one C function, ModuleEntryName, of
// type ModuleEntry. Given the stamp the program was built with, it returns
// what the module serves (its decoders, its window opener); given any other
// stamp, null. The stamp joins the module's kind, the interface number of
// that kind and the sizes of the records that cross between the two.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace pixmar::platform {

inline constexpr const char* ModuleEntryName = "pixmar_module";
using ModuleEntry = void* (*)(std::uint64_t stamp);

// What the program and a module must agree on. A module of another kind,
// another interface or another layout of the shared records gives another
// stamp and is not used.
constexpr std::uint64_t moduleStamp(std::uint32_t kind, std::uint32_t interfaceNumber,
                                    std::initializer_list<std::uint64_t> recordSizes) {
    std::uint64_t stamp = (std::uint64_t{kind} << 32) | interfaceNumber;
    for (std::uint64_t size : recordSizes) stamp = stamp * 1000003u + size;
    return stamp;
}

// A module file as the build made it: its size in bytes and its build-id
// (the bytes of its NT_GNU_BUILD_ID note, as the linker wrote them).
struct ModuleIdentity {
    std::uint64_t size = 0;
    std::string buildId;

    bool known() const { return size > 0 && !buildId.empty(); }
    friend bool operator==(const ModuleIdentity&, const ModuleIdentity&) = default;
};

// The identity of the ELF file open on `fd`: its size (fstat) and its
// build-id, read from the notes its program headers point to. Empty
// (size 0) when `fd` is not a regular file, and no build-id when the file
// is no 64-bit ELF object of this machine's byte order or carries none.
ModuleIdentity moduleIdentityOf(int fd);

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

// Why the last candidate tried was not used.
enum class ModuleRefusal {
    None,
    Missing,       // no file there, or not an absolute path
    NotRegular,    // a directory, a FIFO, a device...
    OtherBuild,    // another size or build-id than the module built with the program
    NotLoadable,   // the dynamic loader refused it, or it has no entry
    OtherVersion,  // its entry refused the stamp
};

struct LoadedModule {
    void* served = nullptr;  // what the entry returned; null when none was used
    ModuleRefusal refusal = ModuleRefusal::Missing;
    std::string path;  // the file used
};

// Tries `candidates` in order and returns what the first sound one serves.
// `expected` is the identity of the module built with the program: a file of
// another is never given to the dynamic loader. A module that was loaded
// stays loaded for the rest of the process, used or not: it may have left
// handlers behind.
LoadedModule loadModule(const std::vector<std::string>& candidates, const ModuleIdentity& expected,
                        std::uint64_t stamp);

}  // namespace pixmar::platform
