// The file services on Linux: DOS-like names, read-only pictures, buffered
// output, and the test that keeps the output off the picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "backends/common/PosixFiles.h"
#include "base/TextFormat.h"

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
        EXPECT_EQ(resolveDosPath(c.asked, c.lookUpLast), c.found) << c.asked;
    EXPECT_EQ(resolveDosPath((root_ / "pics/holiday/photo.bmp").string(), true),
              (root_ / "Pics/Holiday/Photo.BMP").string());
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

TEST_F(PosixFilesTest, OpenFailuresSayWhy) {
    fs::create_directories("adir.bmp");
    write("empty.bmp", "");
    PosixFiles files;
    EXPECT_EQ(files.openExisting("missing.bmp"), FileError::NotFound);
    EXPECT_EQ(files.openExisting("adir.bmp"), FileError::NotAFile);
    EXPECT_EQ(files.openExisting("empty.bmp"), FileError::None);
    EXPECT_EQ(files.size(), 0u);
    EXPECT_EQ(files.readByte(), 0);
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

TEST_F(PosixFilesTest, WriteFailuresAreReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    PosixFiles files;
    ASSERT_EQ(files.createFile("/dev/full"), FileError::None);
    files.writeBytes({reinterpret_cast<const std::uint8_t*>("abc"), 3});
    EXPECT_EQ(files.closeFile(), FileError::NoSpace);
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
