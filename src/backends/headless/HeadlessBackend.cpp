/*
 * Writes questions, errors and the summary to one stream and turns input bytes into queued keys;
 * the object passes itself to parts_ as the device behind these services.
 */
#include "backends/headless/HeadlessBackend.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "backends/common/MessageLine.h"

namespace pixmar::platform {

namespace {
// Polls deliver nothing here, so the device is serviced rarely.
constexpr std::uint32_t HeadlessPollsPerService = 1u << 16;
}  // namespace

HeadlessBackend::HeadlessBackend(std::string programName, std::FILE* out, std::FILE* err, int inFd,
                                 bool colours)
    : err_(err),
      inFd_(inFd),
      parts_(std::move(programName), out, colours, {*this, HeadlessPollsPerService, *this, *this}) {
}

bool HeadlessBackend::waitForKey(KeyQueue& queue, std::string_view question) {
    writeQuestionLine(err_, question);
    for (;;) {
        unsigned char byte = 0;
        ssize_t n = ::read(inFd_, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of input or a read error queues nothing and returns false.
        if (n <= 0) return false;
        // With input "y\n", this call queues 'y' and the next one skips the line feed left behind.
        if (byte == '\r' || byte == '\n') continue;
        queue.push(byte);
        return true;
    }
}

void HeadlessBackend::error(std::string_view text) {
    writeMessageLine(err_, parts_.programName, text);
}

void HeadlessBackend::summary(std::string_view text) {
    // Pending text goes out before the summary is written.
    parts_.text.flush();
    writeSummaryLine(err_, parts_.programName, text);
}

}  // namespace pixmar::platform
