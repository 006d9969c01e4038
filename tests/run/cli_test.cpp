// The real programs, headless: standard input is not a terminal, so text goes
// to standard output as UTF-8, questions and errors to standard error, and
// answers come from standard input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "BmpWriter.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int exitCode = -1;
    std::string out, err;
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
        std::string command =
            "cd '" + dir_.string() + "' && '" + program + "' " + args + " <stdin >stdout 2>stderr";
        int status = std::system(command.c_str());
        Result r;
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

    fs::path dir_;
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

}  // namespace
