#include "backends/common/TextStream.h"

#include <cerrno>

#include "backends/common/Cp437.h"
#include "backends/common/PosixFiles.h"

namespace pixmar::platform {

namespace {
// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI
// order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int PcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

int ansiForeground(std::uint8_t pc) { return (pc & 8 ? 90 : 30) + PcToAnsi[pc & 7]; }
int ansiBackground(std::uint8_t pc) { return (pc & 8 ? 100 : 40) + PcToAnsi[pc & 7]; }

void TextStream::modeChanged(ScreenMode) { flush(); }

void TextStream::textWritten(int, int, std::uint8_t character, std::uint8_t attribute) {
    if (colours_ && attribute != attribute_) {
        pending_ += "\x1b[0;" + std::to_string(ansiForeground(attribute & 0x0F)) + ';' +
                    std::to_string(ansiBackground(static_cast<std::uint8_t>(attribute >> 4))) + 'm';
        attribute_ = attribute;
    }
    appendCp437AsUtf8(pending_, character);
}

void TextStream::textLineEnded(bool) {
    // The colour is reset before the line feed so that a terminal does not
    // paint the next line's background in it.
    if (colours_ && attribute_ != -1) {
        pending_ += "\x1b[0m";
        attribute_ = -1;
    }
    pending_ += '\n';
    flush();
}

void TextStream::flush() {
    if (colours_ && attribute_ != -1) {
        pending_ += "\x1b[0m";
        attribute_ = -1;
    }
    // errno is cleared first so that a failure gives its own reason, not an older one.
    if (!pending_.empty()) {
        errno = 0;
        if (std::fwrite(pending_.data(), 1, pending_.size(), out_) != pending_.size())
            noteFailure();
        pending_.clear();
    }
    errno = 0;
    if (std::fflush(out_) != 0) noteFailure();
}

void TextStream::noteFailure() {
    if (failure_ == FileError::None)
        failure_ = errno == 0 ? FileError::Other : fileErrorFromErrno(errno);
}

}  // namespace pixmar::platform
