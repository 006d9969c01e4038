// The output, written whole or not at all.
//
// It is written into a temporary file beside it (".pixmar-XXXXXX" in the
// directory of the file that the name leads to, through symbolic links),
// which takes the output's name when the file is closed; an existing output
// keeps its mode, and one that is read-only is refused, not replaced. A
// failure, or a signal that ends the process (backends/common/EndingSignals.h),
// removes the temporary file and leaves the previous output as it was. Where
// the directory cannot take a new file but the existing output can be
// written, it is written in place. Writes go through a buffer that reaches the
// file when it is full and when the file is closed; a write that would fill it
// on its own, while it holds nothing, goes to the file directly.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backends/common/FileDescriptor.h"
#include "backends/common/NameLookup.h"
#include "platform/Services.h"

namespace pixmar::platform {

// A temporary file that is removed unless it takes its final name: by its
// destructor, and by an ending signal while it exists.
class TemporaryOutput {
public:
    TemporaryOutput() = default;
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;
    ~TemporaryOutput() { discard(); }

    // Creates a new file in `directory`, open for writing into `fd`; on
    // failure the errno of the creation.
    int create(const std::string& directory, FileDescriptor& fd);
    // Gives the file the final name; it is then no longer removed. On failure
    // the file is removed and the errno of the rename returned.
    int renameTo(const std::string& finalPath);
    // Removes the file, if it is still there.
    void discard();
    bool exists() const { return !path_.empty(); }

private:
    std::string path_;
    int slot_ = -1;  // where a signal finds the path
};

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // An output still open is closed, and takes its name.
    ~OutputFile() { close(); }

    // See Files::checkOutput and Files::createFile.
    FileError check(std::string_view name, const NameLookup& names) const;
    FileError create(std::string_view name, const NameLookup& names);
    // The first error seen since the file was created.
    FileError write(std::span<const std::uint8_t> bytes);
    // Writes out what is held, closes the file and gives it its name; the
    // first error of the file. None when no output is open.
    FileError close();

    bool isOpen() const { return static_cast<bool>(fd_); }
    bool inPlace() const { return inPlace_; }

private:
    void writeOut(std::span<const std::uint8_t> bytes);
    void flush();

    FileDescriptor fd_;
    TemporaryOutput temporary_;  // none when written in place
    std::string path_;           // the file the output replaces
    bool inPlace_ = false;
    std::vector<std::uint8_t> buffer_;
    FileError error_ = FileError::None;
};

}  // namespace pixmar::platform
