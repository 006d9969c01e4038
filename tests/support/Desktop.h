// A desktop for the tests of the window back end: a private X server (Xvfb on
// a display number of its own choosing), the real program run with a
// pseudo-terminal as its standard input and output, and the X tools that a
// person's hands would be (xdotool for keys and focus, ImageMagick's import for
// screenshots). Everything started here is ended by the destructors.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pixmar::testing {

using Milliseconds = std::chrono::milliseconds;

class XServer {
public:
    XServer();  // starts Xvfb, 1280 x 800 x 24, no TCP; started() tells whether it came up
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool started() const { return display_ != nullptr; }
    std::string name() const { return ":" + std::to_string(number_); }

    // Waits for the next top-level window to be mapped and returns its id.
    // Listening starts with the constructor, so no map is missed.
    std::optional<unsigned long> waitForMappedWindow(Milliseconds timeout);
    // Sends a key press and release of the key with this X key symbol name
    // ("Escape") to the window, without moving the focus.
    void sendKey(unsigned long window, const char* keysym);
    // Asks the window to close, as a window manager's close button does.
    void askToClose(unsigned long window);

private:
    pid_t pid_ = -1;
    int number_ = -1;
    void* display_ = nullptr;  // Display*
};

// A program run on a pseudo-terminal, in a directory, on an X display, with
// these variables added to the environment.
class PtyProgram {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;
    PtyProgram(const std::vector<std::string>& argv, const std::string& directory,
               const std::string& display, const Environment& environment);
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    // The exit code once the program has exited, empty when it has not within
    // the timeout (or was ended by a signal).
    std::optional<int> waitForExit(Milliseconds timeout);
    // What the program has written to the terminal so far.
    const std::string& output();
    // The terminal's settings as they are now.
    termios terminalSettings() const;

private:
    void drain();

    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
    std::optional<int> exitCode_;
    bool exited_ = false;
};

// Runs a command line through the shell with DISPLAY set; its standard output,
// or empty when it failed.
std::optional<std::string> runOnDisplay(const std::string& display, const std::string& command);

// A screenshot of the window: 8-bit RGB triples row by row, empty when it
// could not be taken.
std::vector<std::uint8_t> screenshot(const std::string& display, unsigned long window);

}  // namespace pixmar::testing
