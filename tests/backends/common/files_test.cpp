// The file services on Linux: names matched without regard to case, read-only pictures of regular
// files only, an output that replaces the old one only when complete, and the
// test that keeps the output off the picture.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>

#include <filesystem>
#include <fstream>
#include <string>

#include "BmpWriter.h"
#include "backends/common/PosixFiles.h"
#include "base/TextFormat.h"
#include "preview/CanvasSetup.h"
#include "run/MemoryPicture.h"
#include "run/Options.h"
#include "run/PictureInput.h"
#include "support/TestPlatform.h"

namespace pixmar::platform {
namespace {

namespace fs = std::filesystem;

class PosixFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("pixmar-files-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        previous_ = fs::current_path();
        fs::current_path(root_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    static void write(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path().empty() ? "." : p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path root_, previous_;
};

TEST_F(PosixFilesTest, NamesMatchWithoutRegardToCaseWhereTheExactNameIsMissing) {
    write("Pics/Holiday/Photo.BMP", "a");
    write("pics2/photo.bmp", "b");
    write("pics2/PHOTO.bmp", "c");
    write("Twins/x.bmp", "d");
    fs::create_directories("twins");  // "twins" exists exactly: it wins
    struct Case {
        const char* asked;
        bool lookUpLast;
        const char* found;
    } cases[] = {
        {"pics/holiday/photo.bmp", true, "Pics/Holiday/Photo.BMP"},
        {"pics/holiday/photo.gfx", false,
         "Pics/Holiday/photo.gfx"},                    // an output keeps its own name
        {"pics2/photo.bmp", true, "pics2/photo.bmp"},  // the exact name first
        {"pics2/Photo.bmp", true, "pics2/Photo.bmp"},  // two candidates: none is chosen
        {"twins/x.bmp", true, "twins/x.bmp"},
        {"./pics//holiday/../holiday/photo.bmp", true, "./Pics//Holiday/../Holiday/Photo.BMP"},
        {"nothere/photo.bmp", true, "nothere/photo.bmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameLookup().onDisk(c.asked, c.lookUpLast), c.found) << c.asked;
    EXPECT_EQ(NameLookup().onDisk((root_ / "pics/holiday/photo.bmp").string(), true),
              (root_ / "Pics/Holiday/Photo.BMP").string());
}

// The picture's lookup, as a run makes it: "NAME.bmp" first, then "NAME". The
// directory is read at most once for both, and not at all where the exact
// names decide: the name with ".bmp" exactly, or a name typed with an
// extension exactly, which then wins over a ".bmp" name that differs only by
// case. A name without one keeps the ".bmp" name found by case first.
TEST_F(PosixFilesTest, APictureIsFoundWithOneReadOfItsDirectoryAtMost) {
    const std::vector<std::uint8_t> bmp =
        tools::encodeBmp(tools::makePicture(320, 200, [](int x, int) { return x & 0xFF; }));
    struct Case {
        const char* what;
        std::vector<std::string> present;
        std::string typed;
        unsigned reads;
        std::string found;  // empty: none
    } cases[] = {
        {"the classic form, exactly", {"s.bmp", "s"}, "s", 0, "s.bmp"},
        {"the classic form, by case", {"S.BMP"}, "s", 1, "S.BMP"},
        {"the classic form's .bmp name by case wins", {"s", "S.BMP"}, "s", 1, "S.BMP"},
        {"the classic form, neither .bmp name", {"s"}, "s", 1, "s"},
        {"a full name, exactly", {"x.jpg"}, "x.jpg", 0, "x.jpg"},
        {"a full name, by case", {"X.JPG"}, "x.jpg", 1, "X.JPG"},
        {"a full name exactly wins over its .bmp name by case",
         {"x.jpg", "X.JPG.BMP"},
         "x.jpg",
         0,
         "x.jpg"},
        {"its .bmp name exactly wins", {"x.jpg", "x.jpg.bmp"}, "x.jpg", 0, "x.jpg.bmp"},
        {"a full name by case: its .bmp name by case wins",
         {"X.JPG", "X.JPG.bmp"},
         "x.jpg",
         1,
         "X.JPG.bmp"},
        {"a .bmp name typed, exactly", {"x.bmp", "X.BMP.BMP"}, "x.bmp", 0, "x.bmp"},
        {"a dot in a directory only: the classic form",
         {"d.d/s", "d.d/S.BMP"},
         "d.d/s",
         1,
         "d.d/S.BMP"},
        {"a directory of the full name: its .bmp name by case wins",
         {"x.jpg/in", "X.JPG.BMP"},
         "x.jpg",
         1,
         "X.JPG.BMP"},
        {"missing", {"other.jpg"}, "x.jpg", 1, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path dir = "case" + std::to_string(++n);
        fs::create_directory(dir);
        for (int i = 0; i < 200; ++i) write(dir / ("filler" + std::to_string(i)), "");
        for (const std::string& name : c.present)
            write(dir / name, std::string(bmp.begin(), bmp.end()));
        testing::TestPlatform t;
        PosixFiles files;
        MemoryPicture memory(files);
        platform::Platform p{t.video(), t.platform().keyboard, t.platform().speaker, memory,
                             t.platform().messages};
        RunContext run;
        run.pictureName = asciiLower((dir / c.typed).string());
        run.typedPictureName = (dir / c.typed).string();
        run.options = readOptions(CommandTail{" "});
        run.scheme = setUpCanvas(run.levelSet, run.options, p.video);
        const bool read = !readPictureInput(run, p, memory, nullptr).has_value();
        memory.closeFile();
        EXPECT_EQ(read, !c.found.empty()) << c.what;
        if (read) {
            EXPECT_EQ(run.picture.fileName, (dir / c.found).string()) << c.what;
        }
        EXPECT_EQ(files.directoryReads(), c.reads) << c.what;
    }
}

TEST_F(PosixFilesTest, PictureIsReadByPositionAndNeverWritten) {
    write("Photo.bmp", "BM0123456789");
    ::chmod("Photo.bmp", 0444);  // a read-only picture opens all the same
    PosixFiles files;
    ASSERT_EQ(files.openExisting("photo.bmp"), FileError::None);
    EXPECT_EQ(files.size(), 12u);
    files.seekTo(2);
    EXPECT_EQ(files.readByte(), '0');
    EXPECT_EQ(files.readByte(), '1');  // the position moves on
    files.seekTo(11);
    EXPECT_EQ(files.readByte(), '9');
    EXPECT_EQ(files.readByte(), 0);  // at the end
    files.seekTo(0xFFFFFFF0u);
    EXPECT_EQ(files.readByte(), 0);  // far past it
    EXPECT_EQ(files.closeFile(), FileError::None);
    EXPECT_EQ(files.readByte(), 0);  // nothing open
    EXPECT_EQ(read("Photo.bmp"), "BM0123456789");
}

// A picture closed and opened again under its name is the file as it is then:
// whatever happened to the name or the file in between shows.
TEST_F(PosixFilesTest, APictureOpenedAgainIsTheFileAsItIsThen) {
    auto contents = [](PosixFiles& files) {
        std::span<const std::uint8_t> bytes = files.contents();
        return std::string(bytes.begin(), bytes.end());
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        FileError opened;
        const char* after;
    } cases[] = {
        {"unchanged", [] {}, FileError::None, "BM0123"},
        {"renamed over, same size",
         [] {
             write("other.bmp", "BM9876");
             fs::rename("other.bmp", "Photo.bmp");
         },
         FileError::None, "BM9876"},
        {"rewritten in place", [] { write("Photo.bmp", "BMabcd"); }, FileError::None, "BMabcd"},
        {"cut short", [] { fs::resize_file("Photo.bmp", 3); }, FileError::None, "BM0"},
        {"grown", [] { write("Photo.bmp", "BM0123456"); }, FileError::None, "BM0123456"},
        {"removed", [] { fs::remove("Photo.bmp"); }, FileError::NotFound, ""},
        {"now a directory",
         [] {
             fs::remove("Photo.bmp");
             fs::create_directory("Photo.bmp");
         },
         FileError::IsDirectory, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all("Photo.bmp");
        write("Photo.bmp", "BM0123");
        PosixFiles files;
        ASSERT_EQ(files.openExisting("photo.bmp"), FileError::None) << c.what;
        EXPECT_EQ(contents(files), "BM0123") << c.what;
        files.closeFile();
        c.change();
        EXPECT_EQ(files.openExisting("photo.bmp"), c.opened) << c.what;
        EXPECT_EQ(contents(files), c.after) << c.what;
        EXPECT_EQ(files.size(), std::string(c.after).size()) << c.what;
    }
    // Another file in between, and an output: each opening reads its own file.
    fs::remove_all("Photo.bmp");
    write("Photo.bmp", "BM0123");
    write("second.bmp", "BMxy");
    PosixFiles files;
    ASSERT_EQ(files.openExisting("Photo.bmp"), FileError::None);
    ASSERT_EQ(files.openExisting("second.bmp"), FileError::None);
    EXPECT_EQ(contents(files), "BMxy");
    ASSERT_EQ(files.openExisting("Photo.bmp"), FileError::None);
    EXPECT_EQ(contents(files), "BM0123");
    // Within a run no output replaces its picture: the file is written by a
    // run of its own.
    EXPECT_EQ(files.createFile("Photo.bmp"), FileError::Changed);
    files.beginRun();
    ASSERT_EQ(files.createFile("Photo.bmp"), FileError::None);
    files.writeBytes({reinterpret_cast<const std::uint8_t*>("BMnew"), 5});
    ASSERT_EQ(files.closeFile(), FileError::None);
    ASSERT_EQ(files.openExisting("Photo.bmp"), FileError::None);
    EXPECT_EQ(contents(files), "BMnew");
}

// The resident size of the mapping that starts at `start` (/proc/self/smaps).
std::size_t residentKiB(const void* start) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2 && line.find(' ') < 40)
            inside = from == reinterpret_cast<std::uintptr_t>(start);
        else if (inside && line.rfind("Rss:", 0) == 0)
            return std::stoul(line.substr(4));
    }
    return SIZE_MAX;
}

// Pages given back leave the process and come back from the file when read,
// the same bytes; the run's files hand the word on to the real ones.
TEST_F(PosixFilesTest, PagesOfThePictureGivenBackAreReadFromTheFileAgain) {
    std::string bytes(64 * 4096 + 100, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    write("big.jpg", bytes);
    PosixFiles real;
    MemoryPicture files(real);
    ASSERT_EQ(files.openExisting("big.jpg"), FileError::None);
    const std::span<const std::uint8_t> contents = files.contents();
    ASSERT_EQ(contents.size(), bytes.size());
    auto sameBytes = [&] { return std::memcmp(contents.data(), bytes.data(), bytes.size()) == 0; };
    ASSERT_TRUE(sameBytes());
    ASSERT_GE(residentKiB(contents.data()), 64u * 4);
    files.pictureReadUpTo(10 * 4096 + 5);  // whole pages only: the 11th stays
    EXPECT_EQ(residentKiB(contents.data()), 64u * 4 + 4 - 10 * 4);
    files.pictureReadUpTo(bytes.size());
    EXPECT_LE(residentKiB(contents.data()), 4u);  // the last page, in part the file's
    EXPECT_TRUE(sameBytes());
    EXPECT_EQ(files.closeFile(), FileError::None);
}

TEST_F(PosixFilesTest, OnlyRegularFilesAreReadAndEveryRefusalSaysWhy) {
    fs::create_directories("adir.bmp");
    write("empty.bmp", "");
    ASSERT_EQ(::mkfifo("fifo.bmp", 0644), 0);
    ASSERT_EQ(::mkfifo("written.bmp", 0644), 0);
    // A FIFO with a writer that keeps it open: it is refused all the same.
    int writer = ::open("written.bmp", O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "BM", 2), 2);
    fs::create_symlink("/dev/zero", "zero.bmp");
    fs::create_symlink("loop2.bmp", "loop1.bmp");
    fs::create_symlink("loop1.bmp", "loop2.bmp");
    fs::create_symlink("gone.bmp", "dangling.bmp");
    write("photo.BMP", "a");
    write("PHOTO.bmp", "b");
    struct Case {
        std::string name;
        FileError error;
    } cases[] = {
        {"missing.bmp", FileError::NotFound},
        {"nothere/photo.bmp", FileError::NotFound},
        {"adir.bmp", FileError::IsDirectory},
        {"fifo.bmp", FileError::IsFifo},
        {"written.bmp", FileError::IsFifo},
        {"zero.bmp", FileError::IsDevice},
        {"/dev/null", FileError::IsDevice},
        {"loop1.bmp", FileError::LinkLoop},
        {"dangling.bmp", FileError::DanglingLink},
        {std::string(300, 'n') + ".bmp", FileError::NameTooLong},
        {"photo.bmp", FileError::Ambiguous},
    };
    PosixFiles files;
    // An open that blocked would end the test here rather than hang it.
    ::alarm(20);
    for (const auto& c : cases) {
        ASSERT_EQ(files.openExisting("empty.bmp"), FileError::None);
        EXPECT_EQ(files.openExisting(c.name), c.error) << c.name;
        EXPECT_EQ(files.size(), 0u) << c.name;  // nothing is left open
        EXPECT_EQ(files.readByte(), 0) << c.name;
    }
    ::alarm(0);
    ::close(writer);
    EXPECT_EQ(files.namesMatching("photo.bmp"),
              (std::vector<std::string>{"PHOTO.bmp", "photo.BMP"}));
    EXPECT_EQ(files.namesMatching("./Photo.bmp"),
              (std::vector<std::string>{"./PHOTO.bmp", "./photo.BMP"}));
    EXPECT_TRUE(files.namesMatching("PHOTO.bmp").empty());  // the exact name wins
    EXPECT_TRUE(files.namesMatching("empty.bmp").empty());
}

TEST_F(PosixFilesTest, SizesDoNotWrapAt32Bits) {
    { std::ofstream("big.bmp") << "BM"; }
    if (::truncate("big.bmp", 0x100000000) != 0) GTEST_SKIP() << "no sparse file of 4 GiB here";
    PosixFiles files;
    ASSERT_EQ(files.openExisting("big.bmp"), FileError::None);
    EXPECT_EQ(files.size(), 0x100000000u);
    files.seekTo(1);
    EXPECT_EQ(files.readByte(), 'M');
    files.seekTo(0xFFFFFFFFu);
    EXPECT_EQ(files.readByte(), 0);  // a hole
}

TEST_F(PosixFilesTest, OutputReachesTheFileAtCloseAndOnDestruction) {
    const std::string big(40000, 'F');
    {
        PosixFiles files;
        ASSERT_EQ(files.createFile("out.gfx"), FileError::None);
        EXPECT_EQ(files.writeBytes({reinterpret_cast<const std::uint8_t*>(big.data()), big.size()}),
                  FileError::None);
        EXPECT_EQ(files.closeFile(), FileError::None);
    }
    EXPECT_EQ(read("out.gfx"), big);
    {
        // A run ended by Escape leaves its output open: what was written still lands.
        PosixFiles files;
        ASSERT_EQ(files.createFile("OUT.gfx"), FileError::None);
        files.writeBytes({reinterpret_cast<const std::uint8_t*>("abc"), 3});
    }
    EXPECT_EQ(read("OUT.gfx"), "abc");
    EXPECT_EQ(read("out.gfx"), big);  // a name of another case is another file on Linux
}

TEST_F(PosixFilesTest, OutputDirectoryIsFoundWithoutRegardToCase) {
    fs::create_directories("Results");
    PosixFiles files;
    ASSERT_EQ(files.createFile("results/photo.gfx"), FileError::None);
    files.closeFile();
    EXPECT_TRUE(fs::exists("Results/photo.gfx"));
    EXPECT_EQ(files.createFile("nothere/photo.gfx"), FileError::NotFound);
}

// Runs `body` in a child process and gives its exit status as waitpid() has it.
int inChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// The same as a user without privileges, for whom permissions count: nobody
// when the tests run as root.
int asUnprivileged(const std::function<int()>& body) {
    return inChild([&] {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 99;
        return body();
    });
}

std::vector<std::string> temporaryFiles(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".pixmar-"))
            found.push_back(e.path().filename().string());
    return found;
}

FileError writeOutput(PosixFiles& files, const std::string& name, const std::string& bytes) {
    if (FileError e = files.createFile(name); e != FileError::None) return e;
    files.writeBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return files.closeFile();
}

TEST_F(PosixFilesTest, WritesOfAnySizeReachTheFileInTheirOrder) {
    // The buffer holds 16,384 bytes; a write of that much or more that comes
    // while it is empty goes out without it, and must not overtake what it holds.
    const std::vector<std::vector<std::size_t>> sequences = {
        {20000}, {5, 20000}, {20000, 5}, {16383, 1, 16384, 2}, {16384, 0, 16384, 7, 40000},
    };
    for (const auto& sizes : sequences) {
        PosixFiles files;
        ASSERT_EQ(files.createFile("out.gfx"), FileError::None);
        std::string expected;
        for (std::size_t size : sizes) {
            std::string piece(size, '\0');
            for (char& c : piece) c = static_cast<char>('a' + expected.size() % 23), expected += c;
            EXPECT_EQ(files.writeBytes(
                          {reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()}),
                      FileError::None);
        }
        EXPECT_EQ(files.closeFile(), FileError::None);
        EXPECT_EQ(read("out.gfx"), expected) << sizes.size() << " writes";
    }
}

TEST_F(PosixFilesTest, TheOutputReplacesTheOldFileOnlyWhenComplete) {
    write("out.gfx", "old");
    ::chmod("out.gfx", 0640);
    PosixFiles files;
    ASSERT_EQ(files.createFile("out.gfx"), FileError::None);
    const std::string big(40000, 'F');  // more than the buffer: part of it is on disk
    files.writeBytes({reinterpret_cast<const std::uint8_t*>(big.data()), big.size()});
    EXPECT_EQ(read("out.gfx"), "old");
    EXPECT_EQ(temporaryFiles(".").size(), 1u);
    EXPECT_FALSE(files.outputInPlace());
    EXPECT_EQ(files.closeFile(), FileError::None);
    EXPECT_EQ(read("out.gfx"), big);
    EXPECT_EQ(fs::status("out.gfx").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(temporaryFiles(".").empty());

    // A new file gets the mode the umask gives, not that of a temporary file.
    mode_t previous = ::umask(022);
    EXPECT_EQ(writeOutput(files, "new.gfx", "x"), FileError::None);
    ::umask(previous);
    EXPECT_EQ(fs::status("new.gfx").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

TEST_F(PosixFilesTest, TwoOutputsAtOnceNeverMix) {
    // Two runs on one picture, each with its own file: the one closed last
    // wins whole, the longer one leaves nothing of itself behind.
    const std::string longer(20000, 'L'), shorter(3000, 's');
    PosixFiles first, second;
    ASSERT_EQ(first.createFile("out.gfx"), FileError::None);
    ASSERT_EQ(second.createFile("out.gfx"), FileError::None);
    first.writeBytes({reinterpret_cast<const std::uint8_t*>(longer.data()), longer.size()});
    second.writeBytes({reinterpret_cast<const std::uint8_t*>(shorter.data()), shorter.size()});
    EXPECT_EQ(first.closeFile(), FileError::None);
    EXPECT_EQ(read("out.gfx"), longer);
    EXPECT_EQ(second.closeFile(), FileError::None);
    EXPECT_EQ(read("out.gfx"), shorter);
    EXPECT_TRUE(temporaryFiles(".").empty());
}

TEST_F(PosixFilesTest, AFailedOrInterruptedOutputLeavesTheOldFile) {
    write("out.gfx", "old");
    const std::string big(40000, 'F');
    // The file-size limit: the write fails with its own reason, the process lives.
    int status = inChild([&] {
        struct rlimit limit {
            1024, 1024
        };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 98;
        PosixFiles files;
        return static_cast<int>(writeOutput(files, "out.gfx", big));
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(FileError::FileTooLarge));
    EXPECT_EQ(read("out.gfx"), "old");
    EXPECT_TRUE(temporaryFiles(".").empty());

    // A signal while the output is written: the process ends as the signal
    // says, without the temporary file. Every signal whose default action
    // ends the process, those sent by users and the system, then the crashes.
    for (int signal : {SIGTERM,   SIGINT,  SIGHUP,  SIGQUIT, SIGPIPE, SIGUSR1,  SIGUSR2,  SIGALRM,
                       SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGRTMIN, SIGRTMAX, SIGSEGV,
                       SIGBUS,    SIGFPE,  SIGILL,  SIGABRT, SIGTRAP, SIGSYS}) {
        status = inChild([&] {
            PosixFiles files;
            if (files.createFile("out.gfx") != FileError::None) return 1;
            files.writeBytes({reinterpret_cast<const std::uint8_t*>(big.data()), big.size()});
            ::raise(signal);
            return 2;
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(read("out.gfx"), "old");
        EXPECT_TRUE(temporaryFiles(".").empty()) << signal;
    }
}

// Writes an output into the directory PIXMAR_FAULT_DIR names, with an action
// of its own for the signal (it ends the process with status 42), then
// either reads a page that may not be read (a fault: SIGSEGV from the
// kernel) or raises the signal.
void endWhileWriting(int signal, bool fault) {
    // The run started afresh made a directory of its own, which it leaves.
    const fs::path own = fs::current_path();
    const fs::path dir = std::getenv("PIXMAR_FAULT_DIR");
    if (::chdir(dir.c_str()) != 0) ::_exit(1);
    if (own != dir) fs::remove_all(own);
    struct sigaction before {};
    before.sa_handler = [](int) { ::_exit(42); };
    sigemptyset(&before.sa_mask);
    ::sigaction(signal, &before, nullptr);
    PosixFiles files;
    if (files.createFile("out.gfx") != FileError::None) ::_exit(2);
    files.writeBytes({reinterpret_cast<const std::uint8_t*>("new"), 3});
    if (fault) {
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) ::_exit(3);
        ::_exit(*static_cast<volatile std::uint8_t*>(page));
    }
    ::raise(signal);
    ::_exit(4);
}

// A fault of the program while an output is written goes on, once the
// temporary file is gone, to the action the process had before (a
// sanitizer's report); a signal of a crash sent by raise() ends the process
// as the signal says. The handlers are installed once per process, taking
// the action they find: each case runs in a process of its own, started
// afresh ("threadsafe" death tests run the test program again).
TEST_F(PosixFilesTest, AFaultGoesOnToThePreviousActionWithoutTheTemporaryFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The directory of this run, kept by the runs started afresh.
    ::setenv("PIXMAR_FAULT_DIR", fs::current_path().c_str(), 0);
    EXPECT_EXIT(endWhileWriting(SIGSEGV, true), ::testing::ExitedWithCode(42), "");
    EXPECT_FALSE(fs::exists("out.gfx"));
    EXPECT_TRUE(temporaryFiles(".").empty());
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        EXPECT_EXIT(endWhileWriting(signal, false), ::testing::KilledBySignal(signal), "")
            << signal;
        EXPECT_FALSE(fs::exists("out.gfx")) << signal;
        EXPECT_TRUE(temporaryFiles(".").empty()) << signal;
    }
}

TEST_F(PosixFilesTest, ASignalRemovesTheTemporaryFileOfEveryOpenOutput) {
    // Outputs opened and closed in any order, some still open at the signal:
    // each of those loses its temporary file, and the signal ends the process
    // at once (an alarm ends it otherwise).
    const std::string big(40000, 'F');
    const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(big.data()),
                                              big.size()};
    int status = inChild([&] {
        ::alarm(5);
        PosixFiles first, second, third;
        if (first.createFile("one.gfx") != FileError::None ||
            second.createFile("two.gfx") != FileError::None)
            return 1;
        first.writeBytes(bytes);
        second.writeBytes(bytes);
        if (first.closeFile() != FileError::None) return 2;
        if (third.createFile("three.gfx") != FileError::None) return 3;
        third.writeBytes(bytes);
        ::raise(SIGTERM);
        return 4;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(read("one.gfx"), big);
    EXPECT_FALSE(fs::exists("two.gfx"));
    EXPECT_FALSE(fs::exists("three.gfx"));
    EXPECT_EQ(temporaryFiles("."), std::vector<std::string>{});
}

TEST_F(PosixFilesTest, SignalCleanupOutlivesEachOutputAndLeavesIgnoredSignalsIgnored) {
    const std::string big(40000, 'F');
    const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(big.data()),
                                              big.size()};
    // Outputs one after the other: a signal during the last still removes it.
    int status = inChild([&] {
        ::alarm(5);
        PosixFiles files;
        if (writeOutput(files, "one.gfx", big) != FileError::None) return 1;
        if (writeOutput(files, "two.gfx", big) != FileError::None) return 2;
        if (files.createFile("three.gfx") != FileError::None) return 3;
        files.writeBytes(bytes);
        ::raise(SIGTERM);
        return 4;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(read("two.gfx"), big);
    EXPECT_FALSE(fs::exists("three.gfx"));
    EXPECT_TRUE(temporaryFiles(".").empty());

    // A signal that the process ignores, before the first output or between
    // two, neither ends it nor removes the output being written.
    status = inChild([&] {
        ::signal(SIGHUP, SIG_IGN);
        PosixFiles files;
        if (files.createFile("four.gfx") != FileError::None) return 1;
        files.writeBytes(bytes);
        ::raise(SIGHUP);
        if (files.closeFile() != FileError::None) return 2;
        if (files.createFile("five.gfx") != FileError::None) return 3;
        ::raise(SIGHUP);
        files.writeBytes(bytes);
        return files.closeFile() == FileError::None ? 0 : 4;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read("four.gfx"), big);
    EXPECT_EQ(read("five.gfx"), big);
    EXPECT_TRUE(temporaryFiles(".").empty());
}

// What the name leads to is checked again right before the output takes it:
// a link made or changed while the output was written replaces nothing.
TEST_F(PosixFilesTest, TheNameIsCheckedAgainBeforeTheOutputTakesIt) {
    struct Case {
        const char* what;
        std::function<void()> before, during;
    } cases[] = {
        {"a link made", [] {}, [] { fs::create_symlink("precious", "out.gfx"); }},
        {"a link retargeted", [] { fs::create_symlink("mine", "out.gfx"); },
         [] {
             fs::remove("out.gfx");
             fs::create_symlink("precious", "out.gfx");
         }},
        {"a hard link to the picture", [] {},
         [] { fs::create_hard_link("picture.bmp", "out.gfx"); }},
    };
    for (const Case& c : cases) {
        for (const char* name : {"out.gfx", "precious", "mine", "picture.bmp"}) fs::remove(name);
        write("precious", "old");
        write("picture.bmp", "BM");
        c.before();
        PosixFiles files;
        ASSERT_EQ(files.openExisting("picture.bmp"), FileError::None) << c.what;
        ASSERT_EQ(files.checkOutput("out.gfx"), FileError::None) << c.what;
        ASSERT_EQ(files.createFile("out.gfx"), FileError::None) << c.what;
        files.writeBytes({reinterpret_cast<const std::uint8_t*>("new"), 3});
        c.during();
        EXPECT_EQ(files.closeFile(), FileError::Changed) << c.what;
        EXPECT_EQ(read("precious"), "old") << c.what;
        EXPECT_EQ(read("picture.bmp"), "BM") << c.what;
        EXPECT_FALSE(fs::exists("mine")) << c.what;
        EXPECT_TRUE(temporaryFiles(".").empty()) << c.what;
    }
    // Made between the check and the creation: refused before anything is written.
    for (const char* name : {"out.gfx", "precious"}) fs::remove(name);
    write("precious", "old");
    PosixFiles files;
    ASSERT_EQ(files.checkOutput("out.gfx"), FileError::None);
    fs::create_symlink("precious", "out.gfx");
    EXPECT_EQ(files.createFile("out.gfx"), FileError::Changed);
    EXPECT_EQ(read("precious"), "old");
}

TEST_F(PosixFilesTest, ATemporaryFileLeftByAKillSaysWhatItIs) {
    write("photo.gfx", "old");
    int status = inChild([&] {
        PosixFiles files;
        if (files.createFile("photo.gfx") != FileError::None) return 1;
        files.writeBytes({reinterpret_cast<const std::uint8_t*>("new"), 3});
        ::raise(SIGKILL);
        return 2;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> left = temporaryFiles(".");
    ASSERT_EQ(left.size(), 1u);
    // ".pixmar-unfinished-" + 6 characters + "-" + the output's name
    EXPECT_TRUE(left[0].starts_with(".pixmar-unfinished-")) << left[0];
    EXPECT_TRUE(left[0].ends_with("-photo.gfx")) << left[0];
    EXPECT_EQ(left[0].size(), 19u + 6 + 1 + 9);
    EXPECT_EQ(read("photo.gfx"), "old");
    // A later run writes its own output and leaves the other file alone.
    PosixFiles files;
    EXPECT_EQ(writeOutput(files, "photo.gfx", "newer"), FileError::None);
    EXPECT_EQ(read("photo.gfx"), "newer");
    EXPECT_EQ(temporaryFiles("."), left);
}

TEST_F(PosixFilesTest, ADiskFullLeavesTheOldFile) {
    // A tiny tmpfs in a mount namespace of the child's own; where mounts are
    // not allowed, the check cannot be made here (the file-size limit above
    // takes the same path through the writer).
    fs::create_directories("small");
    int status = inChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "small", "tmpfs", 0, "size=8k") != 0)
            return 97;
        write("small/out.gfx", "old");
        PosixFiles files;
        FileError e = writeOutput(files, "small/out.gfx", std::string(40000, 'F'));
        if (read("small/out.gfx") != "old" || !temporaryFiles("small").empty()) return 96;
        return static_cast<int>(e);
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 97) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(FileError::NoSpace));
}

TEST_F(PosixFilesTest, OnlyARegularFileOrANewOneIsAnOutput) {
    fs::create_directories("adir.gfx");
    ASSERT_EQ(::mkfifo("fifo.gfx", 0644), 0);
    fs::create_symlink("/dev/null", "null.gfx");
    fs::create_symlink("loop2.gfx", "loop1.gfx");
    fs::create_symlink("loop1.gfx", "loop2.gfx");
    fs::create_directories("real");
    write("real/target.gfx", "old");
    fs::create_symlink("real/target.gfx", "link.gfx");
    fs::create_symlink("real/new.gfx", "dangling.gfx");
    struct Case {
        std::string name;
        FileError error;
    } cases[] = {
        {"adir.gfx", FileError::IsDirectory},   {"fifo.gfx", FileError::IsFifo},
        {"null.gfx", FileError::IsDevice},      {"loop1.gfx", FileError::LinkLoop},
        {"nothere/x.gfx", FileError::NotFound}, {"link.gfx", FileError::None},
        {"dangling.gfx", FileError::None},
    };
    PosixFiles files;
    ::alarm(20);
    for (const auto& c : cases) {
        EXPECT_EQ(files.checkOutput(c.name), c.error) << c.name;
        EXPECT_EQ(writeOutput(files, c.name, "new"), c.error) << c.name;
        EXPECT_TRUE(temporaryFiles(".").empty()) << c.name;
        EXPECT_TRUE(temporaryFiles("real").empty()) << c.name;
    }
    ::alarm(0);
    EXPECT_TRUE(fs::is_directory("adir.gfx"));
    EXPECT_TRUE(fs::is_fifo("fifo.gfx"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Through the links: they stay links, their targets take the output.
    EXPECT_TRUE(fs::is_symlink("link.gfx"));
    EXPECT_EQ(read("real/target.gfx"), "new");
    EXPECT_TRUE(fs::is_symlink("dangling.gfx"));
    EXPECT_EQ(read("real/new.gfx"), "new");
}

TEST_F(PosixFilesTest, ADirectoryThatTakesNoNewFileStillLetsItsOutputBeWritten) {
    fs::create_directories("locked");
    write("locked/out.gfx", "old");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown("locked", 65534, 65534), 0);
        ASSERT_EQ(::chown("locked/out.gfx", 65534, 65534), 0);
    }
    ::chmod("locked", 0555);
    int status = asUnprivileged([] {
        PosixFiles files;
        if (files.checkOutput("locked/new.gfx") != FileError::AccessDenied) return 1;
        if (files.createFile("locked/new.gfx") != FileError::AccessDenied) return 2;
        if (files.checkOutput("locked/out.gfx") != FileError::None) return 3;
        if (writeOutput(files, "locked/out.gfx", "new") != FileError::None) return 4;
        if (!files.outputInPlace()) return 5;
        return 0;
    });
    ::chmod("locked", 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read("locked/out.gfx"), "new");  // written in place
    EXPECT_FALSE(fs::exists("locked/new.gfx"));
}

TEST_F(PosixFilesTest, AnOutputThatCannotBeWrittenIsNotReplaced) {
    // Its directory would take a new file, but the file was made read-only.
    fs::create_directories("open");
    write("open/out.gfx", "old");
    ::chmod("open/out.gfx", 0444);
    fs::create_symlink("open/out.gfx", "link.gfx");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown("open", 65534, 65534), 0);
    }
    int status = asUnprivileged([] {
        PosixFiles files;
        for (const char* name : {"open/out.gfx", "link.gfx"}) {
            if (files.checkOutput(name) != FileError::AccessDenied) return 1;
            if (files.createFile(name) != FileError::AccessDenied) return 2;
        }
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read("open/out.gfx"), "old");
    EXPECT_TRUE(temporaryFiles("open").empty());
}

TEST_F(PosixFilesTest, SameFileSeesThroughCaseLinksAndCutNames) {
    write("Photo.bmp", "x");
    fs::create_symlink("Photo.bmp", "link.gfx");
    fs::create_hard_link("Photo.bmp", "hard.gfx");
    write("other.gfx", "y");
    PosixFiles files;
    EXPECT_TRUE(files.sameFile("photo.bmp", "Photo.bmp"));
    EXPECT_TRUE(files.sameFile("photo.bmp", "link.gfx"));
    EXPECT_TRUE(files.sameFile("photo.bmp", "hard.gfx"));
    EXPECT_FALSE(files.sameFile("photo.bmp", "photo.gfx"));  // not there yet
    EXPECT_FALSE(files.sameFile("photo.bmp", "other.gfx"));
    // With the picture open, and after it is closed (its mapping kept), under
    // the exact name or another spelling of it: the same answers.
    for (bool closed : {false, true}) {
        ASSERT_EQ(files.openExisting("Photo.bmp"), FileError::None);
        if (closed) files.closeFile();
        for (const char* name : {"Photo.bmp", "photo.bmp"}) {
            EXPECT_TRUE(files.sameFile(name, "link.gfx")) << name << closed;
            EXPECT_TRUE(files.sameFile(name, "hard.gfx")) << name << closed;
            EXPECT_FALSE(files.sameFile(name, "other.gfx")) << name << closed;
            EXPECT_FALSE(files.sameFile(name, "photo.gfx")) << name << closed;
        }
    }
    files.closeFile();
}

TEST(VisibleName, ControlCharactersAreShownNotSent) {
    struct Case {
        std::string raw, shown;
    } cases[] = {
        {"photo.bmp", "photo.bmp"},
        {"\x1b[2Jphoto", "\\x1B[2Jphoto"},
        {"a\tb\nc\x7f", "a\\x09b\\x0Ac\\x7F"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // UTF-8 letters stay
        {"\xC2\x9B"
         "31m",
         "\\xC2\\x9B31m"},  // a C1 control in UTF-8
        {"\x9B"
         "31m",
         "\\x9B31m"},                  // a raw C1 byte
        {"\xC9T\xC9", "\\xC9T\\xC9"},  // Latin-1 bytes are not UTF-8
        {"\xE2\x82", "\\xE2\\x82"},    // a cut sequence
    };
    for (const auto& c : cases) EXPECT_EQ(visibleName(c.raw), c.shown);
}

}  // namespace
}  // namespace pixmar::platform
