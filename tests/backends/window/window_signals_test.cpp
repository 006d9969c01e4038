// One owner of the ending signals in a process that runs the window module:
// the module, which holds its own files, arms the removal of its outputs with
// the program's owner and installs no handler of its own, so that one handler
// both removes the window run's temporary output and gives the terminal back.
// The test process is the program here: it loads the module as built, on a
// private X server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "backends/common/EndingSignals.h"
#include "backends/window/WindowModule.h"
#include "support/Desktop.h"

namespace pixmar::platform {
namespace {

namespace fs = std::filesystem;

// Written by the terminal's restore, from the signal handler.
int restoreMark = -1;
void markRestored() {
    if (::write(restoreMark, "R", 1) != 1) ::_exit(90);
}

ModuleIdentity identityOf(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    ModuleIdentity identity = moduleIdentityOf(fd);
    ::close(fd);
    return identity;
}

int inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class WindowSignalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.started()) << "Xvfb did not start";
        char pattern[] = "/tmp/pixmar-window-signals-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { fs::remove_all(directory_); }

    pixmar::testing::XServer server_;
    fs::path directory_;
};

TEST_F(WindowSignalsTest, AWindowRunsOutputIsRemovedAndTheTerminalGivenBackByTheProgramsOwner) {
    const std::string big(40000, 'F');
    const int status = inChild([&] {
        ::alarm(20);  // the signal below ends the child at once; this, a hang
        if (::chdir(directory_.c_str()) != 0) return 10;
        ::setenv("DISPLAY", server_.name().c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        restoreMark = ::open("restored", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (restoreMark < 0) return 11;
        // The program's own use of the owner, as the terminal makes it.
        setTerminalRestore(markRestored);
        struct sigaction before {};
        ::sigaction(SIGTERM, nullptr, &before);

        const LoadedModule module = loadModule(
            {PIXMAR_WINDOW_MODULE}, identityOf(PIXMAR_WINDOW_MODULE), windowModuleStamp());
        if (module.served == nullptr) return 12;
        std::unique_ptr<Backend> window = openModuleWindow(module, {"pixmar", "pixmar - photo"});
        if (window == nullptr) return 13;
        Files& files = window->platform().files;
        if (files.createFile("photo.gfx") != FileError::None) return 14;
        files.writeBytes({reinterpret_cast<const std::uint8_t*>(big.data()), big.size()});
        // The module's output installed no handler over the program's.
        struct sigaction after {};
        ::sigaction(SIGTERM, nullptr, &after);
        if (after.sa_sigaction != before.sa_sigaction || after.sa_flags != before.sa_flags)
            return 15;
        ::raise(SIGTERM);
        return 16;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(contentsOf(directory_ / "restored"), "R");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(directory_))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"restored"});
}

}  // namespace
}  // namespace pixmar::platform
