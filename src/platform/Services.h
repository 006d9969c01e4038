// Speaker, file and message services, and the bundle of all services that the
// conversion phases run on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Keyboard.h"
#include "platform/Video.h"

namespace pixmar::platform {

class Speaker {
public:
    virtual ~Speaker() = default;
    // One on/off pulse of the speaker, of half periods of `halfPeriodSteps`
    // delay steps: the run gives the two clicks below. Back ends without sound
    // do nothing.
    virtual void click(int halfPeriodSteps) = 0;
};

// The long click ends the scan and takes an answer; the short one starts each
// new search of the adjustment phase.
inline constexpr int LongClickHalfPeriodSteps = 400;
inline constexpr int ShortClickHalfPeriodSteps = 40;

// Why a file operation failed, as far as the user needs to know.
enum class FileError {
    None,
    NotFound,
    AccessDenied,
    NotAFile,     // neither a regular file nor one of the kinds below (a socket)
    IsDirectory,  // the kinds of file that are never read nor written as pictures
    IsFifo,       // or outputs: they could block, never end, or be replaced
    IsDevice,
    LinkLoop,      // symbolic links that lead back to themselves
    DanglingLink,  // a symbolic link to a file that does not exist
    NameTooLong,
    Ambiguous,  // no exact name, and several names that differ from it only by case
    NoSpace,
    FileTooLarge,  // the process's file-size limit (ulimit -f)
    // An output's name that leads elsewhere than when it was checked (a link
    // made or changed during the run), or to the picture or an output of the
    // run: nothing is written over it.
    Changed,
    // A symbolic link of another user in a shared directory (sticky and
    // writable by all) that is neither the user's nor the directory owner's:
    // not followed, as the kernel does not follow it either.
    UntrustedLink,
    // An existing file of another user in a sticky directory: only its owner
    // (or the directory's) may replace it.
    OthersFileInStickyDirectory,
    Other
};

// One file open at a time, as the run uses them: the picture, read by absolute
// position, then the output, written from start to end.
//
// Names are matched without regard to case: where a directory or file name
// does not exist exactly as given, the one existing entry that matches it
// without regard to case is used, so that "photo" finds "Photo.BMP". For the
// output, only the directory part is looked up that way.
//
// Only regular files are read or written, after symbolic links are followed: a
// directory, a FIFO or a device is refused with its kind, before anything is
// opened or created, so that no operation blocks or reads without end.
class Files {
public:
    virtual ~Files() = default;

    // Opens an existing regular file for reading only; the position is 0. Any
    // file still open is closed first. On failure no file is open; Ambiguous
    // when several names match it without regard to case (see namesMatching).
    virtual FileError openExisting(std::string_view name) = 0;
    // Size in bytes of the open file; 0 when none is open.
    virtual std::uint64_t size() const = 0;
    // Absolute positioning; any position is accepted.
    virtual void seekTo(std::uint32_t position) = 0;
    // The byte at the position, which then moves on; 0 when no byte can be read
    // (no file open, position at or past the end). Never a system call per byte.
    virtual std::uint8_t readByte() = 0;
    // Every byte of the open picture that can be read, valid until the file is
    // closed; empty when no picture is open. The scan reads by position from
    // it without a call per byte (bmp/PictureBytes.h).
    virtual std::span<const std::uint8_t> contents() const = 0;
    // No byte of contents() before `offset` is read again for now: a picture
    // mapped from its file gives those pages back (a later read of them reads
    // the file again), one read into memory keeps them.
    virtual void pictureReadUpTo(std::uint64_t offset) { (void)offset; }

    // Whether createFile could write this output: the name leads to a regular
    // file or to none, an existing file can be written, and its directory
    // exists and can take a new file, or else the existing file is written in
    // place. Nothing is created.
    virtual FileError checkOutput(std::string_view name) const = 0;
    // Starts the output under this name, for writing from its start. What is
    // written replaces the file's previous contents only when the file is
    // closed, all at once, so that a failed or concurrent run never leaves a
    // mix; a failure leaves the previous file as it was. Any file still open
    // is closed first. On failure no file is open.
    virtual FileError createFile(std::string_view name) = 0;
    // Appends to the created file. Bytes may be held in a buffer; they reach
    // the file at the latest when the file is closed. Returns the first error
    // seen since the file was created (None while all is well).
    virtual FileError writeBytes(std::span<const std::uint8_t> bytes) = 0;
    // Closes the open file, if any, writing out what is held for it; an output
    // then takes its name (also one ended by Escape, with what it holds).
    // Returns the first error of the written file (None for a picture or no
    // file); after an error the previous file is left as it was.
    virtual FileError closeFile() = 0;
    // Whether the output open, or the last one closed, went into the existing
    // file itself (its directory takes no new file) rather than replacing it
    // when complete: after a failed write that file is then incomplete.
    virtual bool outputInPlace() const = 0;

    // True when both names, looked up as the operations above would (the first
    // as a picture, the second as an output), lead to the same existing file.
    virtual bool sameFile(std::string_view pictureName, std::string_view outputName) const = 0;

    // A run begins. Within a run, no output replaces the picture or another
    // output of the run, even where a link made during it leads there
    // (createFile and closeFile then say Changed); the files of earlier runs
    // may be written again.
    virtual void beginRun() {}

    // The name as the file is named on disk, where it exists (each component
    // as the lookup above finds it); the name as given otherwise. Messages
    // name a file so.
    virtual std::string nameOnDisk(std::string_view name) const { return std::string(name); }

    // What the name leads to with each component taken exactly as given, none
    // looked up without regard to case: None for a regular file, NotFound where
    // no entry has that name, else the kind of entry it is (IsDirectory,
    // DanglingLink ...). Costs no read of a directory.
    virtual FileError exactEntry(std::string_view name) const = 0;

    // The existing names that a name matches without regard to case, where
    // there are several and none is exactly the name (openExisting then says
    // Ambiguous); sorted, each as a path like the name. Empty otherwise.
    virtual std::vector<std::string> namesMatching(std::string_view name) const = 0;
};

// Messages for the user outside the screen (standard error on Linux).
class Messages {
public:
    virtual ~Messages() = default;
    // One French sentence or more, without a final line end.
    virtual void error(std::string_view text) = 0;
    // What a completed run has written, told after its closing screen to a
    // person watching it: only where standard error is a terminal, so that
    // scripts and logs get nothing more.
    virtual void summary(std::string_view text) = 0;
};

struct Platform {
    Video& video;
    Keyboard& keyboard;
    Speaker& speaker;
    Files& files;
    Messages& messages;
};

}  // namespace pixmar::platform
