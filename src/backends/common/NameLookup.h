// Names are matched without regard to case, so that "photo" finds
// "Photo.BMP" and "pics/shot" finds "Pics/Shot.bmp", however a camera or
// another system wrote them.
//
// Each component of a path is first taken exactly as it is written; only
// where no entry has that name is the directory read for the one entry that
// matches it without regard to ASCII case. A component with no such entry, or
// with several (then the name is ambiguous, and the candidates are told), is
// kept as written.
//
// A lookup reads a directory at most once for every name it is asked about:
// the entries of the last directory read are kept, with what stat() told of
// the directory then, and serve the next name in it for as long as the
// directory is unchanged ("photo.jpg.bmp", then "photo.jpg").
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace pixmar::platform {

class NameLookup {
public:
    // The path as it exists on disk. With lookUpLast false the last component
    // is kept as written (an output's own name).
    std::string onDisk(std::string_view path, bool lookUpLast) const;

    // Where a component matched several entries without regard to case, and
    // none exactly, those entries of the first such component as paths,
    // sorted; empty otherwise.
    std::vector<std::string> ambiguous(std::string_view path, bool lookUpLast) const;

    // How many times a directory was read, for the tests of the cost.
    unsigned directoryReads() const { return reads_; }

private:
    std::string lookUp(std::string_view path, bool lookUpLast,
                       std::vector<std::string>* ambiguous) const;
    // The entries of `dir` equal to `name` without regard to case, sorted.
    std::vector<std::string> caseMatches(const std::string& dir, std::string_view name) const;

    // The last directory read: its path as given, its status then, and its
    // entries' names, each ended by '\0', one after the other.
    mutable std::string listedPath_;
    mutable struct stat listedStatus_ {};
    mutable std::string listedNames_;
    mutable bool listed_ = false;
    mutable unsigned reads_ = 0;
};

}  // namespace pixmar::platform
