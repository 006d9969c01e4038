// The real programs, headless: standard input is not a terminal, so text goes
// to standard output as UTF-8, questions and errors to standard error, and
// answers come from standard input.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "BmpWriter.h"
#include "support/Encoders.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int exitCode = -1;
    std::string out, err;
    long peakKilobytes = 0;  // the program's peak resident memory
    double seconds = 0;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("pixmar-cli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result run(const std::string& program, const std::string& args, const std::string& input = "") {
        std::ofstream(dir_ / "stdin", std::ios::binary) << input;
        // The shell becomes the program (exec), so that its own resources are measured.
        std::string command = "cd '" + dir_.string() + "' && exec " +
                              (environment_.empty() ? "" : "env " + environment_ + " ") + "'" +
                              program + "' " + args + " <stdin >stdout 2>stderr";
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        struct rusage usage {};
        ::wait4(child, &status, 0, &usage);
        Result r;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.peakKilobytes = usage.ru_maxrss;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ / "stdout");
        r.err = slurp(dir_ / "stderr");
        return r;
    }

    void addPicture(const std::string& name, int width, int height,
                    const std::function<std::uint8_t(int, int)>& index) {
        auto bytes = pixmar::tools::encodeBmp(pixmar::tools::makePicture(width, height, index));
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    void addFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    fs::path dir_;
    std::string environment_;  // variables for the program, "NAME=value ..."
};

const std::string Medium = "\u2592", Dark = "\u2593";
std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(Cli, BannerIsPlainUtf8TextOnStandardOutput) {
    for (const char* program : {PIXMAR_BIN, PIXMAR_MONO_BIN}) {
        Result r = run(program, "");
        EXPECT_EQ(r.exitCode, 0);
        const std::string edge =
            "  " + Dark + Medium + Dark + times(Medium, 64) + Dark + Medium + Dark + "\n";
        const std::string title = "  " + Dark + times(Medium, 10) +
                                  " Pixmar v1.0  -  Conversion PC BMP => HP48 GROB " +
                                  times(Medium, 10) + Dark + "\n";
        ASSERT_GE(r.out.size(), 2 * edge.size() + title.size());
        EXPECT_EQ(r.out.substr(0, edge.size()), edge);
        EXPECT_EQ(r.out.substr(edge.size(), title.size()), title);
        EXPECT_EQ(r.out.substr(r.out.size() - edge.size() - 2), edge + "\n\n");
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
        EXPECT_TRUE(r.err.empty());
    }
}

TEST_F(Cli, ConversionWritesTheFileAndTheClosingScreen) {
    addPicture("Photo.BMP", 320, 200,
               [](int x, int y) { return static_cast<std::uint8_t>(x + y); });
    Result r = run(PIXMAR_BIN, "PHOTO /C /A");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Pour les questions,envois de pognon,vous pouvez me contacter \n\n" +
                         std::string(35, ' ') + "\n" + std::string(43, ' ') + "\n" +
                         std::string(43, ' ') + "\n");
    EXPECT_EQ(fs::file_size(dir_ / "photo.gfx"), 7953u);
    EXPECT_TRUE(r.err.empty());
}

TEST_F(Cli, QuestionsAreAnsweredFromStandardInput) {
    // Grey bands 0, 3 and 25 under "/c": two questions, bands 3 then 25.
    addPicture("bands.bmp", 320, 200, [](int x, int) {
        return std::uint8_t(x < 100 ? 0 : x < 200 ? 30 : 255);
    });
    Result r = run(PIXMAR_BIN, "bands /c", "2\r\n4\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Valeur 3 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Valeur 25 "), std::string::npos) << r.err;
    EXPECT_LT(r.err.find("Valeur 3 "), r.err.find("Valeur 25 "));
    EXPECT_NE(r.err.find("4 = noir (0)"), std::string::npos);
    std::string gfx = slurp(dir_ / "bands.gfx");
    EXPECT_EQ(gfx.size(), 7953u);

    // A picture of 100 rows leaves the information text (index 7) uncovered:
    // the mono build asks about it, with its own keys.
    addPicture("text.bmp", 320, 100, [](int, int) { return std::uint8_t{255}; });
    r = run(PIXMAR_MONO_BIN, "text /c /a", "1");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Valeur 7 "), std::string::npos);
    EXPECT_NE(r.err.find("2 = motif"), std::string::npos);
}

TEST_F(Cli, EndOfInputStopsWithoutOutput) {
    addPicture("bands.bmp", 320, 200, [](int x, int) { return std::uint8_t(x < 160 ? 0 : 255); });
    Result r = run(PIXMAR_BIN, "bands /c", "\n\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir_ / "bands.gfx"));
    EXPECT_NE(r.err.find("entr\u00E9e standard"), std::string::npos) << r.err;
}

TEST_F(Cli, RefusalsNameTheFileWithoutControlCharacters) {
    Result r = run(PIXMAR_BIN, "\"$(printf 'ph\\033[31moto')\" /c");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("\u00AB ph\\x1B[31moto.bmp \u00BB"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir_) || !fs::exists(dir_ / "ph\x1b[31moto.gfx"));
}

TEST_F(Cli, ThePictureIsNeverOverwritten) {
    // The output name leads to the picture through a link, hard or symbolic.
    addPicture("photo.bmp", 320, 200, [](int x, int) { return static_cast<std::uint8_t>(x); });
    const std::string before = slurp(dir_ / "photo.bmp");
    for (bool symbolic : {true, false}) {
        fs::remove(dir_ / "photo.gfx");
        if (symbolic)
            fs::create_symlink("photo.bmp", dir_ / "photo.gfx");
        else
            fs::create_hard_link(dir_ / "photo.bmp", dir_ / "photo.gfx");
        Result r = run(PIXMAR_BIN, "photo /c /a");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("serait l'image elle-m\u00EAme"), std::string::npos) << r.err;
        EXPECT_EQ(slurp(dir_ / "photo.bmp"), before);
    }
}

TEST_F(Cli, AnyPictureIsReadByItsFullName) {
    const pixmar::testing::IndexedPicture square{
        40, 30, {{255, 255, 255}, {0, 0, 0}}, [](int x, int) { return std::uint8_t(x < 20); }};
    addFile("Photo.PNG", pixmar::testing::encodePng(square, {}));
    for (const char* program : {PIXMAR_BIN, PIXMAR_MONO_BIN}) {
        fs::remove(dir_ / "photo.gfx");
        Result r = run(program, "Photo.PNG /c /a");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;  // nothing from the libraries
        EXPECT_TRUE(fs::exists(dir_ / "photo.gfx"));
    }
}

TEST_F(Cli, TheExactPathLoadsNoDecoder) {
    // The dynamic loader tells every file it maps.
    addPicture("photo.bmp", 320, 200, [](int x, int) { return static_cast<std::uint8_t>(x); });
    environment_ = "LD_DEBUG=files";
    Result exact = run(PIXMAR_BIN, "photo /c /a");
    EXPECT_EQ(exact.exitCode, 0);
    EXPECT_EQ(exact.err.find("pixmar-codecs"), std::string::npos);
    for (const char* library : {"libpng", "libjpeg", "libgif", "libwebp", "libz."})
        EXPECT_EQ(exact.err.find(library), std::string::npos) << library;
    // The same check sees the module where a picture needs it.
    const pixmar::testing::IndexedPicture dot{2, 2, {{0, 0, 0}}, [](int, int) { return 0; }};
    addFile("dot.png", pixmar::testing::encodePng(dot, {}));
    Result imported = run(PIXMAR_BIN, "dot.png /c /a");
    EXPECT_EQ(imported.exitCode, 0);
    EXPECT_NE(imported.err.find("pixmar-codecs.so"), std::string::npos);
}

TEST_F(Cli, AHugePictureIsRefusedAtOnceInLittleMemory) {
    // A PNG of a hundred bytes whose header calls for 30,000 x 30,000 pixels
    // (900 million bytes of grey alone).
    const pixmar::testing::IndexedPicture dot{2, 2, {{0, 0, 0}}, [](int, int) { return 0; }};
    addFile("huge.png",
            pixmar::testing::withPngDimensions(pixmar::testing::encodePng(dot, {}), 30000, 30000));
    Result r = run(PIXMAR_BIN, "huge.png /c /a");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("\u00AB huge.png \u00BB : ses dimensions (30000 x 30000)"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "huge.gfx"));
    EXPECT_LT(r.peakKilobytes, 32 * 1024);
    EXPECT_LT(r.seconds, 2.0);
}

TEST_F(Cli, TheLibrariesSayNothingAndOnlyRegularFilesAreRead) {
    const pixmar::testing::IndexedPicture square{
        64, 48, {{255, 255, 255}, {0, 0, 0}}, [](int x, int) { return std::uint8_t(x < 32); }};
    // A JPEG cut short (libjpeg warns of a premature end), a PNG whose text
    // chunk fails its CRC (libpng warns), a GIF cut in its pixels.
    auto jpeg = pixmar::testing::encodeJpeg(pixmar::testing::colourPictureOf(square), {});
    jpeg.resize(jpeg.size() * 2 / 3);
    addFile("cut.jpg", jpeg);
    auto png = pixmar::testing::encodePng(square, {});
    const std::vector<std::uint8_t> text = {0,   0, 0,   4,   't', 'E', 'X', 't',
                                            'a', 0, 'b', 'c', 1,   2,   3,   4};
    png.insert(png.begin() + 33, text.begin(), text.end());  // after the header chunk
    addFile("text.png", png);
    auto gif = pixmar::testing::encodeGif(64, 48, {{.picture = square}});
    gif.resize(gif.size() - 20);
    addFile("cut.gif", gif);
    ASSERT_EQ(::mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
    for (const char* name : {"cut.jpg", "text.png", "cut.gif", "pipe.png"}) {
        SCOPED_TRACE(name);
        Result r = run(PIXMAR_BIN, std::string(name) + " /c /a");
        // Nothing but the program's own message, when there is one.
        std::size_t lines = 0;
        for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1, ++lines) {
            EXPECT_EQ(r.err.compare(at, 9, "pixmar : "), 0) << r.err;
            if (r.err.find('\n', at) == std::string::npos) break;
        }
        EXPECT_LE(lines, 1u) << r.err;
        if (r.exitCode != 0) {
            EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
        }
    }
    Result fifo = run(PIXMAR_BIN, "pipe.png /c /a");
    EXPECT_EQ(fifo.exitCode, 1);
    EXPECT_NE(fifo.err.find("tube"), std::string::npos) << fifo.err;
}

}  // namespace
