/*
 * Finds the module file that was built with the program and hands it to the dynamic loader.
 * moduleCandidates turns the program's own path into an ordered list of places, and loadModule
 * walks that list. Each file is compared with the expected identity through its descriptor, then
 * mapped, compared once more by its status, and asked through its entry for what it serves. The
 * first candidate to pass every step ends the walk; a failure at one step records its reason and
 * moves on to the next candidate.
 */
#include "backends/common/ModuleLoader.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace pixmar::platform {

namespace {

// Reads exactly `count` bytes at `offset`; false on a short read or an error.
bool readAt(int fd, void* out, std::size_t count, std::uint64_t offset) {
    // pread may deliver fewer bytes than asked, so the loop continues from where it stopped. A
    // return of 0 is the end of the file and counts as failure, which also keeps a file cut short
    // from looping forever.
    auto* bytes = static_cast<char*>(out);
    while (count > 0) {
        const ssize_t n = ::pread(fd, bytes, count, static_cast<off_t>(offset));
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Rounds up to a multiple of 4: 5 gives 8, while 4 stays 4. The 64-bit argument keeps a 32-bit
// length near its maximum from wrapping to 0.
constexpr std::uint64_t align4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// The build-id among the notes of one PT_NOTE segment, read whole.
std::string buildIdIn(const std::vector<char>& notes) {
    // Notes follow one another as header, padded name and padded descriptor. With a 12-byte
    // header, the name "GNU" (4 bytes with its null) and a 20-byte id, the name is at 12, the
    // descriptor at 16 and the next note at 36.
    std::uint64_t at = 0;
    while (at + sizeof(Elf64_Nhdr) <= notes.size()) {
        Elf64_Nhdr header;
        std::memcpy(&header, notes.data() + at, sizeof header);
        const std::uint64_t name = at + sizeof header;
        const std::uint64_t descriptor = name + align4(header.n_namesz);
        const std::uint64_t next = descriptor + align4(header.n_descsz);
        // The lengths come from the file, so they are held against the buffer before a byte of the
        // name or descriptor is read.
        if (next > notes.size() || descriptor + header.n_descsz > notes.size()) break;
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 &&
            std::memcmp(notes.data() + name, "GNU", 4) == 0 && header.n_descsz > 0)
            return std::string(notes.data() + descriptor, header.n_descsz);
        at = next;
    }
    return {};
}

// A note segment larger than this is no linker's.
constexpr std::uint64_t MaxNotesBytes = 1 << 16;

}  // namespace

// The size is set before the ELF checks, so a regular file that is no usable ELF object still
// reports its size, with an empty buildId that makes known() false.
ModuleIdentity moduleIdentityOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return {};
    ModuleIdentity identity;
    identity.size = static_cast<std::uint64_t>(status.st_size);
    Elf64_Ehdr elf;
    if (!readAt(fd, &elf, sizeof elf, 0) || std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 ||
        elf.e_ident[EI_CLASS] != ELFCLASS64 || elf.e_phentsize != sizeof(Elf64_Phdr))
        return identity;
    // The loop steps by sizeof(Elf64_Phdr), which is why another e_phentsize was turned away
    // above.
    for (std::uint64_t i = 0; i < elf.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!readAt(fd, &segment, sizeof segment, elf.e_phoff + i * sizeof segment)) break;
        // The offset is compared first because the unsigned subtraction would wrap otherwise. In a
        // file of 1000 bytes, a segment at 900 with 200 bytes is skipped, since 200 exceeds the
        // 100 left.
        if (segment.p_type != PT_NOTE || segment.p_filesz > MaxNotesBytes ||
            segment.p_offset > identity.size || segment.p_filesz > identity.size - segment.p_offset)
            continue;
        std::vector<char> notes(segment.p_filesz);
        if (!readAt(fd, notes.data(), notes.size(), segment.p_offset)) break;
        identity.buildId = buildIdIn(notes);
        // A file may have several note segments; the search goes on until one yields a build-id.
        if (!identity.buildId.empty()) break;
    }
    return identity;
}

std::string executablePath() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path without telling, so a result that fills the whole buffer is
    // treated as unknown.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    return path;
}

std::vector<std::string> moduleCandidates(std::string_view program,
                                          std::string_view installedModuleDir,
                                          std::string_view fileName) {
    const std::size_t slash = program.rfind('/');
    if (slash == std::string_view::npos) return {};
    // The slash stays on the directory. "/opt/bin/pixmar" with "../lib/pixmar" and "a.so" gives
    // "/opt/bin/a.so", then "/opt/bin/../lib/pixmar/a.so".
    const std::string directory(program.substr(0, slash + 1));
    const std::string file(fileName);
    std::vector<std::string> candidates{directory + file};
    if (!installedModuleDir.empty() && installedModuleDir.front() != '/') {
        std::string installed = directory + std::string(installedModuleDir);
        if (installed.back() != '/') installed += '/';
        candidates.push_back(installed + file);
    }
    return candidates;
}

namespace {

// The checks of one candidate before the dynamic loader sees it.
ModuleRefusal checkCandidate(const std::string& path, const ModuleIdentity& expected,
                             struct stat& checked) {
    // Only absolute paths: dlopen searches for a name without a slash.
    if (path.empty() || path.front() != '/') return ModuleRefusal::Missing;
    // O_NONBLOCK: the open of a FIFO returns at once instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return ModuleRefusal::Missing;
    ModuleRefusal refusal = ModuleRefusal::None;
    // The status is left in `checked` for the caller's comparison after loading. An unknown
    // `expected` refuses every file, since two empty build-ids would otherwise compare equal.
    if (::fstat(fd, &checked) != 0 || !S_ISREG(checked.st_mode))
        refusal = ModuleRefusal::NotRegular;
    else if (moduleIdentityOf(fd) != expected || !expected.known())
        refusal = ModuleRefusal::OtherBuild;
    ::close(fd);
    return refusal;
}

// Size and modification time are compared too, because a file rewritten in place keeps its device
// and inode.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

LoadedModule loadModule(const std::vector<std::string>& candidates, const ModuleIdentity& expected,
                        std::uint64_t stamp) {
    LoadedModule loaded;
    for (const std::string& path : candidates) {
        struct stat checked {};
        // Overwritten for each candidate, so a failed walk reports the last one tried; an empty
        // list keeps the default, Missing.
        loaded.refusal = checkCandidate(path, expected, checked);
        if (loaded.refusal != ModuleRefusal::None) continue;
        // RTLD_NOW makes an unresolved function fail here, where the next candidate can still be
        // tried, instead of at its first call.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            loaded.refusal = ModuleRefusal::NotLoadable;
            continue;
        }
        // The file loaded is still the file checked (its place is the
        // program's own directory or the installation's, which only their
        // owner can change).
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0 || !sameFile(now, checked)) {
            loaded.refusal = ModuleRefusal::OtherBuild;
            continue;
        }
        auto entry = reinterpret_cast<ModuleEntry>(::dlsym(module, ModuleEntryName));
        if (entry == nullptr) {
            loaded.refusal = ModuleRefusal::NotLoadable;
            continue;
        }
        loaded.served = entry(stamp);
        if (loaded.served == nullptr) {
            loaded.refusal = ModuleRefusal::OtherVersion;
            continue;
        }
        loaded.refusal = ModuleRefusal::None;
        loaded.path = path;
        return loaded;
    }
    // Reached only when no candidate was used: `served` is null and `path` is empty.
    return loaded;
}

}  // namespace pixmar::platform
