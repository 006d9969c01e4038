/*
 * Runs without a window or raw terminal: text goes to an output stream, and keys are read one byte
 * at a time from a descriptor when an answer is awaited.
 */
#include "platform/HeadlessBackend.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/MessageLine.h"

namespace pixmar::platform {

namespace {
// Polls deliver nothing here, so the device is serviced rarely.
constexpr std::uint32_t HeadlessPollsPerService = 1u << 16;
}  // namespace

HeadlessBackend::HeadlessBackend(std::string programName, std::FILE* out, std::FILE* err, int inFd, bool colours)
    : programName_(std::move(programName)),
      err_(err),
      inFd_(inFd),
      text_(out, colours),
      video_(text_),
      keyboard_(*this, HeadlessPollsPerService),
      platform_{video_, keyboard_, *this, files_, *this} {}

bool HeadlessBackend::waitForKey(KeyQueue& queue, std::string_view question) {
    writeQuestionLine(err_, question);
    for (;;) {
        unsigned char byte = 0;
        ssize_t n = ::read(inFd_, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of input or a read error: no key can come any more.
        if (n <= 0) return false;
        // Line ends are passed over, so that the Enter after one answer is not taken as the next.
        if (byte == '\r' || byte == '\n') continue;
        queue.push(byte);
        return true;
    }
}

void HeadlessBackend::error(std::string_view text) { writeMessageLine(err_, programName_, text); }

}  // namespace pixmar::platform
