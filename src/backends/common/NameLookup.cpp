/*
 * Turns a path as typed into the path on disk, one component at a time from the left. onDisk and
 * ambiguous both run lookUp, which turns to caseMatches only where lstat finds no exact entry.
 * caseMatches keeps its last listing in mutable members, so even these const calls change the
 * object, and threads sharing one would need a lock.
 */
#include "backends/common/NameLookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace pixmar::platform {

namespace {

// Independent of the locale; bytes outside A to Z, such as those of UTF-8 letters, must match
// exactly.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// lstat does not follow links, so a dangling link still counts as an entry of that name.
bool existsExactly(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the directory is the one listed, as it was then: an entry added,
// removed or renamed changes its modification time.
bool unchanged(const struct stat& now, const struct stat& then) {
    return now.st_dev == then.st_dev && now.st_ino == then.st_ino &&
           sameTime(now.st_mtim, then.st_mtim) && sameTime(now.st_ctim, then.st_ctim);
}

}  // namespace

std::vector<std::string> NameLookup::caseMatches(const std::string& dir,
                                                 std::string_view name) const {
    const std::string path = dir.empty() ? "." : dir;
    struct stat now {};
    const bool known = ::stat(path.c_str(), &now) == 0;
    if (!known || !listed_ || listedPath_ != path || !unchanged(now, listedStatus_)) {
        // The old listing is dropped before opendir, so a failure there cannot leave it marked as
        // valid.
        listed_ = false;
        listedNames_.clear();
        DIR* d = ::opendir(path.c_str());
        if (d == nullptr) return {};
        ++reads_;
        while (dirent* e = ::readdir(d)) {
            listedNames_ += e->d_name;
            listedNames_ += '\0';
        }
        ::closedir(d);
        // A directory changed while it was read is read again next time.
        struct stat after {};
        // `now` was taken before the read, so equality spans the whole read. Otherwise the names
        // still answer this call, but listed_ stays false.
        if (known && ::stat(path.c_str(), &after) == 0 && unchanged(after, now)) {
            listed_ = true;
            listedPath_ = path;
            listedStatus_ = now;
        }
    }
    std::vector<std::string> found;
    // Each name ends at its '\0', which no file name can contain. For "a\0bc\0" the entries start
    // at 0 and 2, and the loop stops at 5.
    for (std::size_t at = 0; at < listedNames_.size();) {
        const std::size_t end = listedNames_.find('\0', at);
        const std::string_view entry(listedNames_.data() + at, end - at);
        if (sameIgnoringAsciiCase(entry, name)) found.emplace_back(entry);
        at = end + 1;
    }
    // readdir promises no order; sorting makes the candidates come out the same each time.
    std::sort(found.begin(), found.end());
    return found;
}

std::string NameLookup::lookUp(std::string_view path, bool lookUpLast,
                               std::vector<std::string>* ambiguous) const {
    std::string result;
    std::size_t start = 0;
    if (!path.empty() && path.front() == '/') {
        result.push_back('/');
        start = 1;
    }
    // Equality is let in so that a trailing slash yields one last, empty component: "a/" ends with
    // start 2 and keeps its slash.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const bool last = slash == std::string_view::npos;
        const std::string_view component =
            path.substr(start, last ? std::string_view::npos : slash - start);
        // Holds the components already corrected, so for "pics/shot" the second search reads
        // "Pics/" once "pics" has become "Pics".
        const std::string dir = result;
        std::string chosen(component);
        const bool special = component.empty() || component == "." || component == "..";
        if (!special && (lookUpLast || !last) && !existsExactly(dir + chosen)) {
            const std::vector<std::string> matches = caseMatches(dir, component);
            if (matches.size() == 1) chosen = matches.front();
            // Only the first ambiguous component fills the list; the walk then goes on with that
            // component as written.
            if (matches.size() > 1 && ambiguous != nullptr && ambiguous->empty())
                for (const std::string& m : matches) ambiguous->push_back(dir + m);
        }
        result += chosen;
        if (last) break;
        result += '/';
        start = slash + 1;
    }
    return result;
}

std::string NameLookup::onDisk(std::string_view path, bool lookUpLast) const {
    return lookUp(path, lookUpLast, nullptr);
}

std::vector<std::string> NameLookup::ambiguous(std::string_view path, bool lookUpLast) const {
    std::vector<std::string> found;
    lookUp(path, lookUpLast, &found);
    return found;
}

}  // namespace pixmar::platform
