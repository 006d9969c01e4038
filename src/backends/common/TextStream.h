// Text-mode output as a stream of UTF-8 text: what the program prints in text
// mode, in order, each row ended by a line feed, code page 437 shown as Unicode.
// With colours on, the 16 PC text colours become ANSI colour sequences.
//
// This is how the text screens reach a pipe, a log or a terminal's normal
// screen: the screen's own scroll is the stream's scroll.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Services.h"
#include "platform/Video.h"

namespace pixmar::platform {

// ANSI SGR parameters for a PC text colour 0..15, as foreground (30..37,
// 90..97) or background (40..47, 100..107).
int ansiForeground(std::uint8_t pcColour);
int ansiBackground(std::uint8_t pcColour);

class TextStream final : public VideoSink {
public:
    TextStream(std::FILE* out, bool colours) : out_(out), colours_(colours) {}
    ~TextStream() override { flush(); }

    void modeChanged(ScreenMode mode) override;
    void textCleared() override {}
    void textWritten(int row, int column, std::uint8_t character, std::uint8_t attribute) override;
    void textLineEnded(bool scrolled) override;

    // Writes out what is pending; a colour in force is reset first.
    void flush();
    // The first failure of a write to the stream (a full disk, a closed
    // terminal); None while every byte has reached it.
    FileError failure() const { return failure_; }

private:
    void noteFailure();

    std::FILE* out_;
    FileError failure_ = FileError::None;
    bool colours_;
    std::string pending_;
    int attribute_ = -1;  // the colour the stream is in; -1 for the device default
};

}  // namespace pixmar::platform
