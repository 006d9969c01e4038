// What every back end holds: the program's name for its messages, the text
// stream that text mode writes to, the video memory, the keyboard, the files,
// and the bundle of services the run is given.
//
// BackendParts is the video sink: text-mode events go to the text stream, and
// a switch of mode flushes the stream and is then told to the back end's own
// ModeListener, if any (a terminal takes its alternate screen, a window opens).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "backends/common/PosixFiles.h"
#include "backends/common/TextStream.h"
#include "platform/Services.h"

namespace pixmar::platform {

// Told after the text stream has been flushed: graphics mode begins, or text
// mode comes back.
class ModeListener {
public:
    virtual ~ModeListener() = default;
    virtual void enterGraphics() = 0;
    virtual void leaveGraphics() = 0;
};

// The devices a back end brings; they must outlive the parts.
struct BackendDevices {
    KeyDevice& keys;
    std::uint32_t pollsPerService;
    Speaker& speaker;
    Messages& messages;
    ModeListener* modes = nullptr;
};

class BackendParts final : private VideoSink {
public:
    BackendParts(std::string programName, std::FILE* textOut, bool colours,
                 const BackendDevices& devices);
    BackendParts(const BackendParts&) = delete;
    BackendParts& operator=(const BackendParts&) = delete;

    std::string programName;
    TextStream text;
    Video video;
    Keyboard keyboard;
    PosixFiles files;
    Platform platform;

private:
    void modeChanged(ScreenMode mode) override;
    void textCleared() override { text.textCleared(); }
    void textWritten(int row, int column, std::uint8_t character, std::uint8_t attribute) override {
        text.textWritten(row, column, character, attribute);
    }
    void textLineEnded(bool scrolled) override { text.textLineEnded(scrolled); }

    ModeListener* modes_;
};

}  // namespace pixmar::platform
