// The output, written whole or not at all, and never over the wrong file.
//
// It is written into a temporary file beside it, in the directory of the file
// that the name leads to through symbolic links, which takes the output's name
// when the file is closed; an existing output keeps its mode, and one that is
// read-only is refused, not replaced. A failure, or a signal that ends the
// process (backends/common/EndingSignals.h), removes the temporary file and
// leaves the previous output as it was. Where the directory cannot take a new
// file but the existing output can be written, it is written in place. Writes
// go through a buffer that reaches the file when it is full and when the file
// is closed; a write that would fill it on its own, while it holds nothing,
// goes to the file directly.
//
// The name is followed again when the file is created and right before it
// takes its name (or is written in place): where it then leads elsewhere than
// when it was checked (a link made or changed in between), or to a file that
// must not be replaced (the picture, an output of this run), nothing is
// replaced. The directory is held open from the creation, and the temporary
// file is created and renamed in it by its descriptor, so that the directory
// checked is the directory written. In a shared directory (sticky, writable by
// all), a link is followed only when it is the user's or the directory
// owner's, and another user's file there is not replaced.
//
// The temporary file is named ".pixmar-unfinished-XXXXXX-" and the output's
// name: one that a process killed outright (SIGKILL) leaves behind tells what
// it is, and is no output of any later run.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backends/common/FileDescriptor.h"
#include "backends/common/NameLookup.h"
#include "platform/Services.h"

namespace pixmar::platform {

// Where an output's name leads: the file at the end of its links, which
// exists (a regular file) or not, and that file's directory.
struct OutputPlace {
    std::string path;
    std::string directory;
    std::string entry;  // the last component of path
    bool exists = false;
    struct stat st {};
    bool sameAs(const OutputPlace& other) const;
};

// A temporary file that is removed unless it takes its final name: by its
// destructor, and by an ending signal while it exists.
class TemporaryOutput {
public:
    TemporaryOutput() = default;
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;
    ~TemporaryOutput() { discard(); }

    // Creates a new file in the directory open as `directoryFd` (whose path
    // is `directory`), named after `outputEntry`, open for writing into `fd`;
    // on failure the errno of the creation.
    int create(int directoryFd, const std::string& directory, std::string_view outputEntry,
               FileDescriptor& fd);
    // Gives the file the name `entry` in the same directory; it is then no
    // longer removed. On failure the file is removed and the errno returned.
    int renameTo(const std::string& entry);
    // Removes the file, if it is still there.
    void discard();
    bool exists() const { return !entry_.empty(); }

private:
    int directoryFd_ = -1;  // owned by the OutputFile
    std::string entry_;     // its name in the directory
    int slot_ = -1;         // where a signal finds its path
};

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // An output still open is closed, and takes its name.
    ~OutputFile() { close(); }

    // See Files::checkOutput and Files::createFile. What check finds is kept,
    // and create then refuses a name that leads elsewhere.
    FileError check(std::string_view name, const NameLookup& names) const;
    FileError create(std::string_view name, const NameLookup& names);
    // The first error seen since the file was created.
    FileError write(std::span<const std::uint8_t> bytes);
    // Writes out what is held, closes the file and, where its name still
    // leads where it did, gives it that name; the first error of the file.
    // None when no output is open.
    FileError close();

    // A file that no output may replace: the picture read, an output written.
    void protect(const struct stat& st);
    // Forgets the files protected and the names checked (Files::beginRun).
    void beginRun() {
        protected_.clear();
        checked_.clear();
    }

    bool isOpen() const { return static_cast<bool>(fd_); }
    bool inPlace() const { return inPlace_; }

private:
    void writeOut(std::span<const std::uint8_t> bytes);
    void flush();
    bool isProtected(const OutputPlace& place) const;
    // Whether the name still leads to the place where the output was created.
    FileError stillLeadsThere() const;

    FileDescriptor fd_;
    FileDescriptor directory_;   // where the output is created and renamed
    TemporaryOutput temporary_;  // none when written in place
    std::string name_;           // as the caller gave it
    const NameLookup* names_ = nullptr;
    OutputPlace place_;
    bool inPlace_ = false;
    std::vector<std::uint8_t> buffer_;
    FileError error_ = FileError::None;
    mutable std::map<std::string, OutputPlace, std::less<>> checked_;
    std::vector<std::pair<dev_t, ino_t>> protected_;
};

}  // namespace pixmar::platform
