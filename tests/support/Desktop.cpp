/*
 * Runs a private X server and the program under test as child processes and acts on them through
 * Xlib, a pseudo-terminal and shell commands. An XServer must report started() before its windows
 * are waited for or sent events; its name then tells PtyProgram and runOnDisplay where to connect,
 * and screenshot builds on runOnDisplay. Timed waits work against a steady-clock deadline. Each
 * object keeps its child's process id, and its destructor ends and reaps that child.
 */
#include "support/Desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace pixmar::testing {

namespace {

using Clock = std::chrono::steady_clock;

Display* asDisplay(void* d) { return static_cast<Display*>(d); }

// Waits for a child for at most `timeout`, then kills it.
void endChild(pid_t pid, Milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        // With WNOHANG the call gives 0 while the child runs; once it has ended, the same call
        // reaps it.
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(Milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A window that went away before a request reached it is no failure of the
// test client; Xlib's default handler would end the whole test program.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Never negative, because poll takes a negative timeout as waiting for ever.
int remainingMs(Clock::time_point end) {
    auto left = std::chrono::duration_cast<Milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

XServer::XServer() {
    int pipeFds[2];
    // Leaving here keeps pid_ at -1 and display_ null, so started() is false and the destructor
    // has nothing to end.
    if (::pipe(pipeFds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(pipeFds[0]);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // The write end stays open across exec, so the server can be given its number as text.
        const std::string fd = std::to_string(pipeFds[1]);
        // The server picks a free display number and writes it to the pipe.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                 "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string number;
    const auto end = Clock::now() + Milliseconds(20000);
    pollfd p{pipeFds[0], POLLIN, 0};
    // The number may arrive in pieces, so only the newline ends it. With the parent's write end
    // closed, a server that dies early gives end of file at once instead of using up the 20
    // seconds.
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, remainingMs(end)) > 0) {
        char buffer[16];
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (number.find('\n') == std::string::npos) return;
    number_ = std::stoi(number);
    XSetErrorHandler(ignoreXError);
    Display* display = XOpenDisplay(name().c_str());
    if (display == nullptr) return;
    // This mask on the root window reports the mapping of its children. XSync makes sure the
    // server has taken the request before the constructor returns.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    display_ = display;
}

XServer::~XServer() {
    // Closed while the server still lives, since Xlib ends the whole process on a broken
    // connection.
    if (display_ != nullptr) XCloseDisplay(asDisplay(display_));
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        endChild(pid_, Milliseconds(5000));
    }
}

std::optional<unsigned long> XServer::waitForMappedWindow(Milliseconds timeout) {
    Display* display = asDisplay(display_);
    const auto end = Clock::now() + timeout;
    for (;;) {
        // The queue is emptied before polling: events Xlib has already read no longer make the
        // socket readable.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display))
                return event.xmap.window;
        }
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        if (::poll(&p, 1, remainingMs(end)) <= 0) return std::nullopt;
    }
}

void XServer::sendKey(unsigned long window, const char* keysym) {
    Display* display = asDisplay(display_);
    // Zeroed fields mean no modifier keys are held.
    XKeyEvent key{};
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow(display);
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(display, XStringToKeysym(keysym));
    for (int type : {KeyPress, KeyRelease}) {
        key.type = type;
        XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   reinterpret_cast<XEvent*>(&key));
    }
    XFlush(display);
}

void XServer::askToClose(unsigned long window) {
    Display* display = asDisplay(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty mask the event goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const std::string& directory,
                       const std::string& display, const Environment& environment) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        // Set after DISPLAY, so an entry of that name replaces the display given.
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        // execv does not search PATH, and a relative argv[0] is resolved after the chdir, so from
        // the new directory.
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // Without this, drain would block as soon as the program had nothing more to say.
    if (master_ >= 0) ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProgram::~PtyProgram() {
    // A reaped process id may be given to another process, so it must not be signalled again.
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
}

void PtyProgram::drain() {
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return;
        output_.append(buffer, static_cast<std::size_t>(n));
    }
}

const std::string& PtyProgram::output() {
    drain();
    return output_;
}

std::optional<int> PtyProgram::waitForExit(Milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!exited_) {
        // Emptying the terminal on each round keeps a program with much output from blocking on a
        // full buffer and never exiting.
        drain();
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
            break;
        }
        if (Clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(Milliseconds(10));
    }
    // Fetches what was written between the last drain and the exit.
    drain();
    return exitCode_;
}

termios PtyProgram::terminalSettings() const {
    termios settings{};
    ::tcgetattr(master_, &settings);
    return settings;
}

std::optional<std::string> runOnDisplay(const std::string& display, const std::string& command) {
    // The assignment holds for the first simple command only: in "a | b", just a gets this
    // DISPLAY.
    const std::string line = "DISPLAY=" + display + " " + command;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    if (::pclose(pipe) != 0) return std::nullopt;
    return out;
}

std::vector<std::uint8_t> screenshot(const std::string& display, unsigned long window) {
    // The process id keeps test programs running side by side apart; calls within one process
    // share the path.
    const auto path = std::filesystem::temp_directory_path() /
                      ("pixmar-shot-" + std::to_string(::getpid()) + ".rgb");
    std::vector<std::uint8_t> pixels;
    // Raw RGB has no header, so a 100 x 50 window gives 15000 bytes. A timeout is a non-zero exit
    // and leaves the result empty.
    if (runOnDisplay(display, "timeout 10 import -window " + std::to_string(window) +
                                  " -depth 8 rgb:" + path.string())) {
        std::ifstream in(path, std::ios::binary);
        pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(path);
    return pixels;
}

}  // namespace pixmar::testing
