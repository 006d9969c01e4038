// Where the programs look for the window module, and what the real programs map:
// a headless run, and a terminal run with no display named, must map no SDL,
// X11, Wayland, sound or D-Bus library at all. The programs are caught while
// they wait for an answer, and their /proc/PID/maps read then.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "BmpWriter.h"
#include "backends/window/WindowModule.h"

namespace {

namespace fs = std::filesystem;
using pixmar::platform::windowModuleCandidates;
using Clock = std::chrono::steady_clock;

TEST(WindowModuleCandidates, BesideTheProgramThenInTheInstalledLibraryDirectory) {
    struct Case {
        const char* program;
        const char* installedDir;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"/usr/bin/pixmar",
         "../lib/x86_64-linux-gnu/pixmar",
         {"/usr/bin/pixmar-window.so", "/usr/bin/../lib/x86_64-linux-gnu/pixmar/pixmar-window.so"}},
        {"/home/u/build/pixmar-mono",
         "../lib/pixmar/",
         {"/home/u/build/pixmar-window.so", "/home/u/build/../lib/pixmar/pixmar-window.so"}},
        // No installed directory, or an absolute one: beside the program only.
        {"/opt/p/pixmar", "", {"/opt/p/pixmar-window.so"}},
        {"/opt/p/pixmar", "/usr/lib/pixmar", {"/opt/p/pixmar-window.so"}},
        // A name without a directory leads nowhere: never the current directory.
        {"pixmar", "../lib/pixmar", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowModuleCandidates(c.program, c.installedDir), c.expected) << c.program;
}

// The libraries that only a window may bring.
const std::regex DesktopLibrary(
    "pixmar-window|libSDL2|libX11|libxcb|libXext|libwayland|libdecor|libxkbcommon|libpulse|"
    "libasound|libpipewire|libjack|libsndfile|libdbus|libsystemd|libGL|libEGL|libdrm|libgbm");

std::vector<std::string> desktopLibrariesMapped(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);)
        if (std::regex_search(line, DesktopLibrary)) found.push_back(line);
    return found;
}

std::size_t librariesMapped(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);)
        if (line.find(".so") != std::string::npos) files.insert(line.substr(line.rfind(' ') + 1));
    return files.size();
}

// Reads from `fd` (non-blocking) until `text` has arrived or the time is up.
bool readUntil(int fd, std::string& seen, const std::string& text) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    char buffer[4096];
    while (seen.find(text) == std::string::npos) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            seen.append(buffer, static_cast<std::size_t>(n));
        else if (Clock::now() >= end)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int waitForExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ProgramLibraries : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pixmar-maps-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Palette index 7 everywhere: the first question comes at once.
        auto bytes = pixmar::tools::encodeBmp(
            pixmar::tools::makePicture(320, 200, [](int, int) -> std::uint8_t { return 7; }));
        std::ofstream(dir_ / "photo.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // In the child: the test's directory, a display named or none, then the program.
    [[noreturn]] void execProgram(const char* display) {
        if (::chdir(dir_.c_str()) != 0) ::_exit(126);
        ::unsetenv("WAYLAND_DISPLAY");
        if (display != nullptr)
            ::setenv("DISPLAY", display, 1);
        else
            ::unsetenv("DISPLAY");
        ::setenv("TERM", "xterm-256color", 1);
        ::execl(GetParam(), GetParam(), "photo", static_cast<char*>(nullptr));
        ::_exit(127);
    }

    fs::path dir_;
};

TEST_P(ProgramLibraries, HeadlessRunMapsNoDesktopLibraryEvenWithADisplayNamed) {
    int in[2], err[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(in[1]);
        ::close(err[0]);
        // A display named makes no difference: standard input is no terminal.
        execProgram(":0");
    }
    ::close(in[0]);
    ::close(err[1]);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    std::string seen;
    const bool asked = readUntil(err[0], seen, "Valeur 7");
    EXPECT_TRUE(asked) << seen;
    if (asked) {
        EXPECT_EQ(desktopLibrariesMapped(pid), std::vector<std::string>{});
        // The dynamic loader and the C library; a sanitized build adds its runtimes.
        EXPECT_LE(librariesMapped(pid), 8u);
    }
    ::close(in[1]);  // the end of the answers ends the run, with a message
    EXPECT_EQ(waitForExit(pid), 1);
    ::close(err[0]);
}

TEST_P(ProgramLibraries, TerminalRunWithoutDisplayMapsNoDesktopLibrary) {
    int master = -1;
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 120;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) execProgram(nullptr);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    std::string seen;
    const bool asked = readUntil(master, seen, "Valeur 7");
    EXPECT_TRUE(asked) << seen;
    if (asked) {
        EXPECT_EQ(desktopLibrariesMapped(pid), std::vector<std::string>{});
    }
    ::kill(pid, SIGTERM);
    waitForExit(pid);
    ::close(master);
}

// A copy of the program beside something that is not its window module: a
// copy of the module cut short (which the dynamic loader would map and die of
// SIGBUS on), and a FIFO (whose plain open would wait for ever). With a
// display named and a terminal, the run goes on in the terminal at once.
TEST_P(ProgramLibraries, AWindowModuleThatIsNotTheOneBuiltFallsBackToTheTerminal) {
    const fs::path program = dir_ / fs::path(GetParam()).filename();
    fs::copy_file(GetParam(), program);
    const fs::path module = dir_ / "pixmar-window.so";
    const fs::path built = fs::path(GetParam()).parent_path() / "pixmar-window.so";
    for (const char* what : {"cut short", "a FIFO"}) {
        SCOPED_TRACE(what);
        fs::remove(module);
        if (std::string(what) == "a FIFO") {
            ASSERT_EQ(::mkfifo(module.c_str(), 0644), 0);
        } else {
            fs::copy_file(built, module);
            fs::resize_file(module, fs::file_size(built) / 3);
        }
        int master = -1;
        winsize size{};
        size.ws_row = 40;
        size.ws_col = 120;
        const auto start = Clock::now();
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::chdir(dir_.c_str()) != 0) ::_exit(126);
            ::setenv("DISPLAY", ":65534", 1);
            ::setenv("TERM", "xterm-256color", 1);
            ::execl(program.c_str(), program.c_str(), "photo", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        std::string seen;
        EXPECT_TRUE(readUntil(master, seen, "Valeur 7")) << seen;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        // The question is asked in the terminal: the alternate screen is on.
        EXPECT_NE(seen.find("\x1b[?1049h"), std::string::npos);
        EXPECT_EQ(desktopLibrariesMapped(pid), std::vector<std::string>{});
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Ended by the SIGTERM it was sent, re-raised once the terminal is restored.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        ::close(master);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramLibraries,
                         ::testing::Values(PIXMAR_BIN, PIXMAR_MONO_BIN));

}  // namespace
