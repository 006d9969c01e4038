// The real programs, headless: standard input is not a terminal, so text goes
// to standard output as UTF-8, questions and errors to standard error, and
// answers come from standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "BmpWriter.h"
#include "run/Options.h"
#include "support/Encoders.h"
#include "support/GrobDecoder.h"

namespace {

namespace fs = std::filesystem;

// What one run of a program leaves behind, filled by run(). The exitCode of -1 also stands for a
// program ended by a signal, so it can't be mistaken for the 0 or 1 that the tests expect.
struct Result {
    int exitCode = -1;
    std::string out, err;
    // On Linux ru_maxrss counts kilobytes, so a limit of 32 MiB is written as 32 * 1024.
    long peakKilobytes = 0;  // the program's peak resident memory
    double seconds = 0;
};

// Binary mode keeps the carriage returns and zero bytes of a ".gfx" or PNG as they are. A file
// that is missing reads as an empty string, with no error, so two missing files would compare
// equal: tests that rely on a comparison also check a size, a header, the exit code or that the
// file exists.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each test works in a directory of its own, where the pictures, the outputs and the three files
// of run() (stdin, stdout, stderr) lie side by side. Because the program is started from inside
// it, the names in arguments and messages stay short and relative.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep apart test processes that run at the same time,
        // and the tests of one process from each other.
        dir_ = fs::temp_directory_path() /
               ("pixmar-cli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process that died earlier may have had the same id and left its files. They must go
        // first, since many tests check that a file does not exist.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // args is pasted into the shell command as it stands, so the shell splits it into words and
    // expands it: a name with a blank or a control character needs its own quotes there. program
    // is put in single quotes as one word; it may be a path or a command found through PATH, such
    // as "timeout".
    Result run(const std::string& program, const std::string& args, const std::string& input = "") {
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before the child opens it. Without an input the file is empty, so a program that asks a
        // question meets the end of its input at once instead of waiting.
        std::ofstream(dir_ / "stdin", std::ios::binary) << input;
        // The shell becomes the program (exec), so that its own resources are measured.
        std::string command = "cd '" + dir_.string() + "' && exec " +
                              (environment_.empty() ? "" : "env " + environment_ + " ") + "'" +
                              program + "' " + args + " <stdin >stdout 2>stderr";
        const auto start = std::chrono::steady_clock::now();
        // The child goes on to exec or, if that fails, to _exit(127), the shell's usual code for a
        // command that can't be started. It must not return from here, or a second copy of the
        // test program would run the remaining tests.
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        // wait4 gives the usage of this one child. getrusage(RUSAGE_CHILDREN) would give the
        // highest peak among the children waited for so far, so one large run would spoil the
        // figure of the later ones.
        struct rusage usage {};
        ::wait4(child, &status, 0, &usage);
        Result r;
        // Wall-clock time, the start of the shell included. A program that sleeps or blocks is
        // therefore seen here, which processor time would not show.
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.peakKilobytes = usage.ru_maxrss;
        // WEXITSTATUS means something only after a normal exit; a death by signal gives -1.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ / "stdout");
        r.err = slurp(dir_ / "stderr");
        return r;
    }

    // Writes an 8-bit BMP whose pixel (x, y) holds the palette index that the function returns.
    // The palette is a grey ramp, entry i having grey i, so an index can be read as a grey level:
    // under "/c" alone 30 becomes band 30 / 10 = 3.
    void addPicture(const std::string& name, int width, int height,
                    const std::function<std::uint8_t(int, int)>& index) {
        auto bytes = pixmar::tools::encodeBmp(pixmar::tools::makePicture(width, height, index));
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Stores the bytes untouched, so it serves for damaged files as well as for whole pictures.
    void addFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    fs::path dir_;
    // Handed to "env" in front of the program, and not set in the test process. It stays in force
    // for the later runs of the same test; while it is empty, "env" is left out.
    std::string environment_;  // variables for the program, "NAME=value ..."
};

// Each of these characters takes three bytes in UTF-8, so they are strings and not chars, and the
// sizes compared in the banner test are bytes, not columns.
const std::string Medium = "\u2592", Dark = "\u2593";
// std::string(n, c) can repeat only a single byte; this repeats a character of several bytes. A
// count of 0 gives an empty string.
std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(Cli, BannerIsPlainUtf8TextOnStandardOutput) {
    for (const char* program : {PIXMAR_BIN, PIXMAR_MONO_BIN}) {
        Result r = run(program, "");
        EXPECT_EQ(r.exitCode, 0);
        // Two blanks, then 3 + 64 + 3 = 70 blocks. The title line has the same width: 1 + 10
        // blocks, 48 characters of text, 10 + 1 blocks.
        const std::string edge =
            "  " + Dark + Medium + Dark + times(Medium, 64) + Dark + Medium + Dark + "\n";
        const std::string title = "  " + Dark + times(Medium, 10) +
                                  " Pixmar v1.0  -  Conversion PC BMP => HP48 GROB " +
                                  times(Medium, 10) + Dark + "\n";
        // This has to stop the test when the text is too short: substr throws if its start lies
        // past the end, and the subtraction for the last edge below would wrap around to a huge
        // position.
        ASSERT_GE(r.out.size(), 2 * edge.size() + title.size());
        EXPECT_EQ(r.out.substr(0, edge.size()), edge);
        EXPECT_EQ(r.out.substr(edge.size(), title.size()), title);
        // The text must end with the closing edge and its line end, followed by two empty lines.
        // The help test relies on this ending when it builds the text it expects.
        EXPECT_EQ(r.out.substr(r.out.size() - edge.size() - 2), edge + "\n\n");
        // No escape sequence may appear, since standard output is a file here and not a terminal.
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
        EXPECT_TRUE(r.err.empty());
    }
}

TEST_F(Cli, ConversionWritesTheFileAndTheClosingScreen) {
    // Three spellings meet here: the file is "Photo.BMP", the name typed is "PHOTO" without an
    // extension, and the output is looked for as "photo.gfx". The options are typed in capitals
    // too.
    addPicture("Photo.BMP", 320, 200,
               [](int x, int y) { return static_cast<std::uint8_t>(x + y); });
    Result r = run(PIXMAR_BIN, "PHOTO /C /A");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Pour les questions,envois de pognon,vous pouvez me contacter \n\n" +
                         std::string(35, ' ') + "\n" + std::string(43, ' ') + "\n" +
                         std::string(43, ' ') + "\n");
    // A GROB of 154 x 99 in two planes: 33 bytes of header, then 2 x 99 rows of 40 hexadecimal
    // digits, as 154 pixels are padded to 20 bytes. 33 + 7920 = 7953.
    EXPECT_EQ(fs::file_size(dir_ / "photo.gfx"), 7953u);
    EXPECT_TRUE(r.err.empty());
}

TEST_F(Cli, QuestionsAreAnsweredFromStandardInput) {
    // Grey bands 0, 3 and 25 under "/c": two questions, bands 3 then 25.
    addPicture("bands.bmp", 320, 200, [](int x, int) {
        return std::uint8_t(x < 100 ? 0 : x < 200 ? 30 : 255);
    });
    // The first answer ends with CR LF and the second with LF alone: neither line end may be taken
    // as an answer, or the second question would get the wrong key.
    Result r = run(PIXMAR_BIN, "bands /c", "2\r\n4\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The blank after the number matters: without it "Valeur 3" would also be found in a question
    // about 30 or 35.
    EXPECT_NE(r.err.find("Valeur 3 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Valeur 25 "), std::string::npos) << r.err;
    // Compares the places of the two questions in the text, so band 3 must be asked about before
    // band 25.
    EXPECT_LT(r.err.find("Valeur 3 "), r.err.find("Valeur 25 "));
    EXPECT_NE(r.err.find("4 = noir (0)"), std::string::npos);
    std::string gfx = slurp(dir_ / "bands.gfx");
    EXPECT_EQ(gfx.size(), 7953u);

    // A picture of 100 rows leaves the information text (index 7) uncovered:
    // the mono build asks about it, with its own keys.
    addPicture("text.bmp", 320, 100, [](int, int) { return std::uint8_t{255}; });
    // Grey 255 passes the highest threshold and needs no question, which leaves the 7 alone to be
    // asked about. The answer has no line end after it, so a key must count even when the input
    // stops right behind it.
    r = run(PIXMAR_MONO_BIN, "text /c /a", "1");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Valeur 7 "), std::string::npos);
    EXPECT_NE(r.err.find("2 = motif"), std::string::npos);
}

TEST_F(Cli, EscapeAmongTheAnswersEndsTheRunWithoutOutput) {
    // Bands 3 and 25 asked about: "2" answers the first, Escape the second,
    // and the "4" after it is never read.
    addPicture("bands.bmp", 320, 200, [](int x, int) {
        return std::uint8_t(x < 100 ? 0 : x < 200 ? 30 : 255);
    });
    // Escape is a choice of the user and not a failure: both programs exit with 0 and still print
    // the closing screen, but no file is made. The second question must have been reached, which
    // shows that the first answer was accepted.
    for (const char* program : {PIXMAR_BIN, PIXMAR_MONO_BIN}) {
        Result r = run(program, "bands /c", "2\n\x1b\n4\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(fs::exists(dir_ / "bands.gfx"));
        EXPECT_NE(r.err.find("Valeur 25 "), std::string::npos) << r.err;
        // rfind with position 0 can match only at the start, so it tests for a prefix without
        // searching the rest.
        EXPECT_EQ(r.out.rfind("Pour les questions,envois de pognon,vous pouvez me contacter ", 0),
                  0u)
            << r.out;
    }
}

// Several pictures: each converted in turn with the same options; those that
// fail are told and the others still written; exit 1 when any failed. A
// directory named like a picture is a picture that is refused, never options.
TEST_F(Cli, ManyPicturesAreConvertedOneAfterTheOther) {
    auto grey = [](int x, int) { return static_cast<std::uint8_t>(x); };
    // Both pictures hold the same pixels, so the two outputs have to be equal byte for byte
    // whatever else stands on the command line.
    addPicture("a.bmp", 320, 200, grey);
    addPicture("B.bmp", 320, 200, grey);
    // Five bytes that start like a BMP but end long before its header does.
    addFile("cut.bmp", {'B', 'M', 1, 2, 3});
    // The path "scans/d.png" contains "/d", which is also the spelling of the dithering option. It
    // is there to show that the text of a picture's path is not searched for options.
    fs::create_directories(dir_ / "scans" / "d.png");
    // Pictures and options are mixed on purpose: "/a" comes after the last picture and must still
    // reach the first one.
    Result r = run(PIXMAR_BIN, "a.bmp cut.bmp /c scans/d.png B.bmp /a /zz");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(fs::file_size(dir_ / "a.gfx"), 7953u);
    EXPECT_EQ(fs::file_size(dir_ / "b.gfx"), 7953u);
    EXPECT_FALSE(fs::exists(dir_ / "cut.gfx"));
    EXPECT_FALSE(fs::exists(dir_ / "scans" / "d.gfx"));
    // "/c /a" reach every picture: no question; "/d" of "d.png" reaches none
    // (the dithered file would differ); "/zz" is told once.
    EXPECT_EQ(r.err.find("Valeur"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir_ / "a.gfx"), slurp(dir_ / "b.gfx"));
    // The single run replaces a.gfx, while b.gfx still comes from the run of several. Comparing
    // them again shows that a picture converted among others gives the same file as one converted
    // alone; a "/d" taken from "d.png" would show up here.
    Result single = run(PIXMAR_BIN, "a.bmp /c /a");
    EXPECT_EQ(single.exitCode, 0);
    EXPECT_EQ(slurp(dir_ / "a.gfx"), slurp(dir_ / "b.gfx"));
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> out;
        std::stringstream in(r.err);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }();
    // Stops the test before the lines are read by index. The order is fixed as well: the unknown
    // option is told first, then the refused pictures in the order of the command line.
    ASSERT_EQ(lines.size(), 3u) << r.err;
    EXPECT_NE(lines[0].find("/zz"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("cut.bmp"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("scans/d.png"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("r\u00E9pertoire"), std::string::npos) << lines[2];
    // One closing screen for each picture that reached it (a and B).
    std::size_t closings = 0;
    // The search starts again one character after each match. When nothing is found, the condition
    // ends the loop before the step, so npos is never incremented.
    for (std::size_t at = 0; (at = r.out.find("Pour les questions", at)) != std::string::npos; ++at)
        ++closings;
    EXPECT_EQ(closings, 2u);

    // Every picture good: exit 0. A missing name is not a file: it is a word
    // of the options, told as one.
    r = run(PIXMAR_BIN, "a.bmp B.bmp /c /a absente.png");
    // A word that names no file is told but does not count as a failed picture, so the exit code
    // stays 0, unlike the run above with its two refusals.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("absente.png"), std::string::npos);
    EXPECT_NE(r.err.find("n'est pas une option"), std::string::npos) << r.err;

    // Escape among the answers ends the picture at hand; the next is asked in turn.
    fs::remove(dir_ / "a.gfx");
    fs::remove(dir_ / "b.gfx");
    // The pictures share one standard input, so what Escape leaves unread goes to the next
    // picture. The grey ramp gives bands 0 to 25 under "/c", 26 values at most, so forty answers
    // are more than the second picture can ask for.
    r = run(PIXMAR_BIN, "a.bmp B.bmp /c", std::string("\x1b") + std::string(40, '1'));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "a.gfx"));
    EXPECT_TRUE(fs::exists(dir_ / "b.gfx"));
}

TEST_F(Cli, EndOfInputStopsWithoutOutput) {
    addPicture("bands.bmp", 320, 200, [](int x, int) { return std::uint8_t(x < 160 ? 0 : 255); });
    // Two line ends and no key: the question about band 25 stays open until the input runs out.
    // That is a failure with exit code 1, whereas Escape in the same place gives 0.
    Result r = run(PIXMAR_BIN, "bands /c", "\n\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir_ / "bands.gfx"));
    EXPECT_NE(r.err.find("entr\u00E9e standard"), std::string::npos) << r.err;
}

TEST_F(Cli, RefusalsNameTheFileWithoutControlCharacters) {
    // The shell's printf turns \033 into a real ESC byte inside the name. The double backslash
    // keeps C++ from doing it, and the inner double quotes keep the result one word.
    Result r = run(PIXMAR_BIN, "\"$(printf 'ph\\033[31moto')\" /c");
    EXPECT_EQ(r.exitCode, 1);
    // The message has to show the byte as the four characters \x1B, along with the ".bmp" that the
    // program added to the name. A raw ESC would reach the user's terminal and act there, here by
    // changing the colour.
    EXPECT_NE(r.err.find("\u00AB ph\\x1B[31moto.bmp \u00BB"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir_) || !fs::exists(dir_ / "ph\x1b[31moto.gfx"));
}

TEST_F(Cli, ThePictureIsNeverOverwritten) {
    // The output name leads to the picture through a link, hard or symbolic.
    addPicture("photo.bmp", 320, 200, [](int x, int) { return static_cast<std::uint8_t>(x); });
    // Kept from before the runs; the picture must still be the same after each refusal.
    const std::string before = slurp(dir_ / "photo.bmp");
    for (bool symbolic : {true, false}) {
        // Clears the link of the first round, since creating a link fails where the name already
        // exists. The output's name is only a second way to the picture, so removing it leaves the
        // picture in place.
        fs::remove(dir_ / "photo.gfx");
        if (symbolic)
            fs::create_symlink("photo.bmp", dir_ / "photo.gfx");
        else
            fs::create_hard_link(dir_ / "photo.bmp", dir_ / "photo.gfx");
        // The symbolic link names its target, but the hard link is simply another name of the same
        // file: comparing names would not reveal it, only the identity of the file does.
        Result r = run(PIXMAR_BIN, "photo /c /a");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("serait l'image elle-m\u00EAme"), std::string::npos) << r.err;
        EXPECT_EQ(slurp(dir_ / "photo.bmp"), before);
    }
}

TEST_F(Cli, TheNameAsTypedIsTriedFirstInEachComponent) {
    // Two pictures whose names differ only by case, in two directories whose
    // names differ only by case: the one typed is read, and the output goes
    // beside it under the name in lower case.
    auto pattern = [](int k) {
        // k is captured by value because the inner function outlives the call that made it; a
        // reference would dangle by the time addPicture uses it.
        return [k](int x, int y) { return static_cast<std::uint8_t>(x * k + y); };
    };
    // Both names can exist side by side only on a file system that tells capitals from small
    // letters.
    for (const char* dir : {"Pics", "pics"}) fs::create_directory(dir_ / dir);
    addPicture("Pics/Shot.bmp", 320, 200, pattern(1));
    addPicture("pics/Shot.bmp", 320, 200, pattern(3));
    addPicture("Photo.bmp", 320, 200, pattern(5));
    addPicture("photo.bmp", 320, 200, pattern(7));
    std::string expected[4];
    // Each pattern is first converted under a neutral name to learn its output. The factor 2 * i +
    // 1 gives 1, 3, 5 and 7, in the order of the four pictures added above.
    for (int i = 0; i < 4; ++i) {
        addPicture("ref.bmp", 320, 200, pattern(2 * i + 1));
        ASSERT_EQ(run(PIXMAR_BIN, "ref /c /a").exitCode, 0);
        expected[i] = slurp(dir_ / "ref.gfx");
    }
    // If the patterns gave equal files, the comparisons below would hold whichever picture was
    // read.
    ASSERT_NE(expected[0], expected[1]);
    Result r = run(PIXMAR_BIN, "Pics/Shot /c /a");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(slurp(dir_ / "Pics/shot.gfx"), expected[0]);
    EXPECT_FALSE(fs::exists(dir_ / "pics/shot.gfx"));
    // "Photo" and "photo" both write to photo.gfx, so the file has to be compared after each run,
    // before the next one replaces it.
    r = run(PIXMAR_BIN, "Photo /c /a");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(slurp(dir_ / "photo.gfx"), expected[2]);
    r = run(PIXMAR_BIN, "photo /c /a");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(slurp(dir_ / "photo.gfx"), expected[3]);
}

TEST_F(Cli, OptionsTypedBeforeTheNameAreToldSo) {
    addPicture("photo.bmp", 320, 200, [](int x, int) { return static_cast<std::uint8_t>(x); });
    // The first word is taken as the picture even when it looks like an option. So "/c" is the
    // picture that can't be opened, and "photo.bmp", though it exists, is told as a word that is
    // no option. Both messages are compared whole, order included.
    Result r = run(PIXMAR_BIN, "/c /a photo.bmp");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "pixmar : \u00AB photo.bmp \u00BB n'est pas une option : les options commencent par "
              "\u00AB / \u00BB\n"
              "pixmar : Impossible d'ouvrir l'image \u00AB /c \u00BB : fichier ou r\u00E9pertoire "
              "introuvable. Le nom de l'image se donne en premier, avant les options (par exemple "
              "\u00AB photo.jpg /c /a \u00BB).\n");
    EXPECT_FALSE(fs::exists(dir_ / "photo.gfx"));
}

TEST_F(Cli, AnyPictureIsReadByItsFullName) {
    // 40 columns by 30 rows with a palette of white and black: index 1, black, fills the left 20
    // columns. It is smaller than the GROB, and with no input to answer from, a question would
    // make the run fail.
    const pixmar::testing::IndexedPicture square{
        40, 30, {{255, 255, 255}, {0, 0, 0}}, [](int x, int) { return std::uint8_t(x < 20); }};
    addFile("Photo.PNG", pixmar::testing::encodePng(square, {}));
    for (const char* program : {PIXMAR_BIN, PIXMAR_MONO_BIN}) {
        // Without this the file of the first program would satisfy the check made for the second.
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
    // With this variable the loader writes to standard error, so err serves here as the list of
    // loaded files and can't be expected to be empty. "env" sets it for the program alone, which
    // keeps the files loaded by the shell out of the list.
    environment_ = "LD_DEBUG=files";
    Result exact = run(PIXMAR_BIN, "photo /c /a");
    EXPECT_EQ(exact.exitCode, 0);
    // Looked for as parts of names, so the version numbers that follow in a library's file name
    // don't matter. The dot in "libz." keeps the name from matching another library that merely
    // starts the same way, such as libzstd.
    const char* const decoders[] = {"pixmar-png",  "pixmar-jpeg", "pixmar-gif",
                                    "pixmar-webp", "libpng",      "libjpeg",
                                    "libgif",      "libwebp",     "libz."};
    for (const char* library : decoders)
        EXPECT_EQ(exact.err.find(library), std::string::npos) << library;
    // An import maps its own format's module and libraries, and none of the others'.
    const pixmar::testing::IndexedPicture dot{2, 2, {{0, 0, 0}}, [](int, int) { return 0; }};
    // The JPEG and WebP encoders take this colour form, while the PNG and GIF ones take the
    // indexed picture itself.
    const auto colour = pixmar::testing::colourPictureOf(dot);
    addFile("dot.png", pixmar::testing::encodePng(dot, {}));
    addFile("dot.jpg", pixmar::testing::encodeJpeg(colour, {}));
    addFile("dot.gif", pixmar::testing::encodeGif(2, 2, {{0, 0, dot}}));
    addFile("dot.webp", pixmar::testing::encodeWebp(colour, true, false));
    struct Case {
        const char* file;
        std::vector<std::string> maps;  // of the decoders' files above
    };
    const Case cases[] = {{"dot.png", {"pixmar-png", "libpng", "libz."}},
                          {"dot.jpg", {"pixmar-jpeg", "libjpeg"}},
                          {"dot.gif", {"pixmar-gif", "libgif"}},
                          {"dot.webp", {"pixmar-webp", "libwebp"}}};
    for (const Case& c : cases) {
        Result imported = run(PIXMAR_BIN, std::string(c.file) + " /c /a");
        EXPECT_EQ(imported.exitCode, 0) << c.file;
        for (const char* library : decoders) {
            // The check runs both ways: a library that is listed must be loaded, and one that is
            // not listed must stay out. For dot.png that means pixmar-png, libpng and libz are
            // there and the other six are not.
            const bool wanted = std::find(c.maps.begin(), c.maps.end(), library) != c.maps.end();
            const bool mapped = imported.err.find(library) != std::string::npos;
            EXPECT_EQ(mapped, wanted) << c.file << ": " << library;
        }
    }
}

// A copy of the program beside a decoder module that is not the one built
// with it: cut short (the dynamic loader would map it and die of SIGBUS), a
// FIFO (a plain open would wait for ever), another format's module. The
// picture is refused with the message of a missing module, at once.
TEST_F(Cli, ADecoderModuleThatIsNotTheOneBuiltRefusesThePictureAtOnce) {
    // The program is copied to a directory that the test may fill as it likes, since it takes its
    // decoder modules from beside itself. The modules of the build are only read.
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    fs::copy_file(PIXMAR_BIN, bin / "pixmar");
    const fs::path built = fs::path(PIXMAR_BIN).parent_path();
    const pixmar::testing::IndexedPicture dot{2, 2, {{0, 0, 0}}, [](int, int) { return 0; }};
    addFile("dot.jpg", pixmar::testing::encodeJpeg(pixmar::testing::colourPictureOf(dot), {}));
    const fs::path module = bin / "pixmar-jpeg.so";
    struct Case {
        const char* what;
        // An ASSERT inside such a function leaves only that function: the failure is recorded, but
        // the loop over the cases goes on.
        std::function<void()> make;
    };
    // The first case has nothing to do, because the loop removes the module before each case.
    const Case cases[] = {
        {"missing", [] {}},
        {"cut short",
         [&] {
             fs::copy_file(built / "pixmar-jpeg.so", module);
             fs::resize_file(module, fs::file_size(module) / 3);
         }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(module.c_str(), 0644), 0); }},
        {"another format's", [&] { fs::copy_file(built / "pixmar-png.so", module); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The module of the case before has to go: copy_file refuses to replace a file, and mkfifo
        // fails on a name that is taken. Removing a file that isn't there is no error.
        fs::remove(module);
        c.make();
        // "timeout" is the program here and the copy is its argument. After 20 seconds it sends a
        // TERM signal, 5 seconds later a KILL, so a program stuck on the FIFO makes the test fail
        // instead of hanging it.
        Result r = run("timeout", "-k 5 20 '" + (bin / "pixmar").string() + "' dot.jpg /c /a");
        EXPECT_EQ(r.exitCode, 1);
        // One text for the four cases: whatever is wrong with the module, the user is told the
        // same thing, and nothing from the loader itself is added.
        EXPECT_EQ(r.err,
                  "pixmar : Impossible de lire l'image JPEG \u00AB dot.jpg \u00BB : le module "
                  "pixmar-jpeg.so, qui lit les images JPEG, est introuvable ou d'une autre "
                  "version que le programme.\n");
        EXPECT_LT(r.seconds, 10.0);
        EXPECT_FALSE(fs::exists(dir_ / "dot.gfx"));
    }
    // The module built, in its place, is taken.
    fs::remove(module);
    // The counter-check: with the right module in the same place the same command works, so the
    // refusals above come from the module and not from the copied program or its directory.
    fs::copy_file(built / "pixmar-jpeg.so", module);
    Result r = run(bin / "pixmar", "dot.jpg /c /a");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(Cli, AHugePictureIsRefusedAtOnceInLittleMemory) {
    // A PNG of a hundred bytes whose header calls for 30,000 x 30,000 pixels
    // (900 million bytes of grey alone).
    const pixmar::testing::IndexedPicture dot{2, 2, {{0, 0, 0}}, [](int, int) { return 0; }};
    // Only the width and height in the header are changed; the compressed data still holds 2 x 2
    // pixels. The refusal must come from the dimensions alone, before memory is set aside for the
    // pixels.
    addFile("huge.png",
            pixmar::testing::withPngDimensions(pixmar::testing::encodePng(dot, {}), 30000, 30000));
    Result r = run(PIXMAR_BIN, "huge.png /c /a");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("\u00AB huge.png \u00BB : ses dimensions (30000 x 30000)"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "huge.gfx"));
    // 32 MiB for the whole process, far below the 900 million bytes that one byte per pixel would
    // take.
    EXPECT_LT(r.peakKilobytes, 32 * 1024);
    EXPECT_LT(r.seconds, 2.0);
}

TEST_F(Cli, TheLibrariesSayNothingAndOnlyRegularFilesAreRead) {
    const pixmar::testing::IndexedPicture square{
        64, 48, {{255, 255, 255}, {0, 0, 0}}, [](int x, int) { return std::uint8_t(x < 32); }};
    // A JPEG cut short (libjpeg warns of a premature end), a PNG whose text
    // chunk fails its CRC (libpng warns), a GIF cut in its pixels.
    auto jpeg = pixmar::testing::encodeJpeg(pixmar::testing::colourPictureOf(square), {});
    // Cuts off the last third, so the headers are intact and the pixels break off.
    jpeg.resize(jpeg.size() * 2 / 3);
    addFile("cut.jpg", jpeg);
    auto png = pixmar::testing::encodePng(square, {});
    // A chunk is a length, a type, the data and a CRC. Here the length is 4, the type tEXt and the
    // data "a", a zero byte and "bc"; the last four bytes, 1 2 3 4, are not the CRC of that text.
    const std::vector<std::uint8_t> text = {0,   0, 0,   4,   't', 'E', 'X', 't',
                                            'a', 0, 'b', 'c', 1,   2,   3,   4};
    // 33 = 8 bytes of signature + 25 of the header chunk, made up of 4 for its length, 4 for its
    // type, 13 of data and 4 of CRC. The header has to remain the first chunk.
    png.insert(png.begin() + 33, text.begin(), text.end());  // after the header chunk
    addFile("text.png", png);
    auto gif = pixmar::testing::encodeGif(64, 48, {{.picture = square}});
    gif.resize(gif.size() - 20);
    addFile("cut.gif", gif);
    // A FIFO without a writer: a plain open for reading would wait until somebody opened the other
    // end.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
    for (const char* name : {"cut.jpg", "text.png", "cut.gif", "pipe.png"}) {
        SCOPED_TRACE(name);
        // The exit code is left open, because a damaged picture may be converted as far as it goes
        // or be refused. What counts is that standard error holds nothing but the program's own
        // words.
        Result r = run(PIXMAR_BIN, std::string(name) + " /c /a");
        // Nothing but the program's own message, when there is one.
        std::size_t lines = 0;
        // Goes from line to line, at being the start of each. Without the break an unfinished last
        // line would give npos + 1, which is 0, and the loop would begin again at the top for
        // ever.
        for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1, ++lines) {
            EXPECT_EQ(r.err.compare(at, 9, "pixmar : "), 0) << r.err;
            if (r.err.find('\n', at) == std::string::npos) break;
        }
        EXPECT_LE(lines, 1u) << r.err;
        if (r.exitCode != 0) {
            EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
        }
    }
    // Unlike the damaged pictures, the FIFO has only one right outcome, so it is run again and
    // checked by itself: a refusal that says what kind of file it is.
    Result fifo = run(PIXMAR_BIN, "pipe.png /c /a");
    EXPECT_EQ(fifo.exitCode, 1);
    EXPECT_NE(fifo.err.find("tube"), std::string::npos) << fifo.err;
}

// getline drops the line end, and a final one opens no further line, so the size is the number of
// rows that the text fills. An empty text has no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Terminal columns of a UTF-8 line: one per character.
std::size_t columnsOf(const std::string& line) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. For the two bytes C3 A9
    // of an accented e, C3 & C0 = C0 counts and A9 & C0 = 80 does not, which makes one column.
    // This holds for text without wide or combining characters, such as the help.
    return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

TEST_F(Cli, HelpAndVersionAnswerOnStandardOutput) {
    // Compared byte for byte below, so a change of the program's help has to be made here as well.
    const std::string usage =
        "Usage : pixmar IMAGE [IMAGE...] [/options]  lit IMAGE, \u00E9crit IMAGE.gfx\n"
        "        pixmar --help | -h : cette aide ; --version | -V : la version\n"
        "IMAGE : photo pour photo.bmp, ou toute image par son nom (PNG, JPEG, GIF, WebP)\n"
        "Options, n'importe o\u00F9 apr\u00E8s le nom, en majuscules ou en minuscules :\n"
        "  /1 /2 /3 /4 /5  GROB 77\u00D766, 154\u00D766, 154\u00D799 (d\u00E9faut), "
        "318\u00D7198, 131\u00D764 (\u00E9cran)\n"
        "  /c  gris pris dans la palette       /a  niveaux par seuils (70, 100, 150)\n"
        "  /a-3 /a-2 /a-1 /a0 /a1 /a2 /a3 /a4  seuils -90 -70 -50 -30 -20 -10 +10 +20\n"
        "  /s  classes de luminosit\u00E9 (0 \u00E0 5)   /g  noir et gris fonc\u00E9 "
        "\u00E9chang\u00E9s\n"
        "  /t  noir \u00E9paissi (haut et gauche)   /p  aper\u00E7u redessin\u00E9 par blocs\n"
        "  /d  gris tram\u00E9s (/c /a inclus)      /e  diffusion d'erreur (/c /a inclus)\n"
        "  /f  toute image, ajust\u00E9e au GROB    /i  gris invers\u00E9s (/c inclus)\n"
        "  /v  \u00E9crit aussi IMAGE.gfx.png       /b  objet binaire IMAGE.hp (SD, XModem)\n"
        "Touches pour la valeur en rouge : 1 blanc, 2 gris clair, 3 gris fonc\u00E9, 4 noir ;\n"
        "  \u00C9chap arr\u00EAte la conversion (un fichier commenc\u00E9 reste tel quel).\n"
        "Codes de sortie : 0 fichier \u00E9crit, banni\u00E8re ou \u00C9chap ; 1 image "
        "refus\u00E9e, fichier\n"
        "  non \u00E9crit, entr\u00E9e termin\u00E9e pendant une question ; 130 Ctrl+C, "
        "fen\u00EAtre ferm\u00E9e.\n"
        "Exemple : pixmar photo.jpg logo.png /c /a   \u00E9crit photo.gfx, puis logo.gfx\n";
    // The banner as a run without a picture prints it, then one empty line.
    const std::string banner = run(PIXMAR_BIN, "").out;
    ASSERT_GE(banner.size(), 2u);
    // The banner ends with two empty lines. Dropping the last line end leaves one of them between
    // the banner and the usage.
    const std::string bannerLines = banner.substr(0, banner.size() - 1);

    // What follows the request plays no part: "-h photo" succeeds although no such picture exists.
    for (const char* request : {"--help", "-h", "--help /c", "-h photo"}) {
        Result r = run(PIXMAR_BIN, request);
        EXPECT_EQ(r.exitCode, 0) << request;
        EXPECT_EQ(r.out, bannerLines + usage) << request;
        EXPECT_TRUE(r.err.empty()) << request;
        // Nothing is read or written: only the run's own three files are there.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3)
            << request;
    }
    for (const char* request : {"--version", "-V", "--version photo"}) {
        Result r = run(PIXMAR_BIN, request);
        EXPECT_EQ(r.exitCode, 0) << request;
        EXPECT_EQ(r.out, "pixmar 1.0\n") << request;
        EXPECT_TRUE(r.err.empty()) << request;
    }
    // An answer that cannot be written is no success.
    for (const char* request : {"--help", "--version"}) {
        // /dev/full accepts being opened and fails each write for lack of space. run() always
        // sends standard output to a file, hence a command of its own here; it doesn't change
        // directory, so the path of stderr is given in full.
        const std::string command = "'" + std::string(PIXMAR_BIN) + "' " + request +
                                    " >/dev/full 2>'" + (dir_ / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << request;
        EXPECT_EQ(slurp(dir_ / "stderr"),
                  "pixmar : Impossible d'\u00E9crire sur la sortie standard : plus de place sur "
                  "le disque.\n");
    }
    Result mono = run(PIXMAR_MONO_BIN, "-V");
    EXPECT_EQ(mono.out, "pixmar-mono 1.0\n");
    EXPECT_EQ(mono.exitCode, 0);

    // Only the first argument asks, exactly as written.
    for (const char* notARequest : {"--HELP", "-H", "-v", "--versions"}) {
        // The requests depend on capitals, unlike the options: "-V" asks for the version, but "-v"
        // is taken for a picture's name and refused as one that can't be opened.
        Result r = run(PIXMAR_BIN, notARequest);
        EXPECT_EQ(r.exitCode, 1) << notARequest;
        EXPECT_NE(r.err.find("Impossible d'ouvrir l'image"), std::string::npos) << notARequest;
    }
}

TEST_F(Cli, HelpFitsOneScreenAndListsEveryOption) {
    for (const char* program : {PIXMAR_BIN, PIXMAR_MONO_BIN}) {
        Result r = run(program, "--help");
        EXPECT_EQ(r.exitCode, 0);
        const std::vector<std::string> lines = linesOf(r.out);
        // 80 x 24, with a row left for the prompt that follows.
        EXPECT_LE(lines.size(), 23u) << program;
        // One column less than the screen has, as a line that fills the last column wraps on some
        // terminals and would take a second row.
        for (const std::string& line : lines) EXPECT_LE(columnsOf(line), 79u) << line;
        // The blanks on both sides make sure that the option itself is listed: " /a " is not found
        // in " /a-3 ", nor would "/a" pass because "/a4" is there.
        for (std::string_view option : pixmar::OptionTexts)
            EXPECT_NE(r.out.find(" " + std::string(option) + " "), std::string::npos) << option;
    }
    // The other program has its own name in the usage line, three keys instead of four, and two
    // thresholds instead of three.
    const std::string mono = run(PIXMAR_MONO_BIN, "-h").out;
    EXPECT_NE(mono.find("Usage : pixmar-mono IMAGE [IMAGE...] [/options]"), std::string::npos);
    EXPECT_NE(mono.find("Touches pour la valeur en rouge : 1 blanc, 2 motif, 3 noir ;\n"),
              std::string::npos);
    EXPECT_NE(mono.find("seuils (100, 150)\n"), std::string::npos);
}

TEST_F(Cli, APictureNamedLikeARequestIsReachedThroughItsPath) {
    addPicture("--help.bmp", 320, 200, [](int x, int) { return static_cast<std::uint8_t>(x); });
    // With "./" in front, the first argument is no longer spelled like a request, so it is read as
    // a name and ".bmp" is added to it.
    Result r = run(PIXMAR_BIN, "./--help /c /a");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // "-" becomes "$" in the output's name.
    EXPECT_EQ(fs::file_size(dir_ / "$$help.gfx"), 7953u);
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(Cli, WordsWithoutAnOptionAreNamedAndTheRunGoesOn) {
    addPicture("photo.bmp", 320, 200,
               [](int x, int y) { return static_cast<std::uint8_t>(x * y); });
    // The reference: the same picture with the two valid options only. Its output is removed
    // below, so that the file compared later can only come from the second run.
    Result plain = run(PIXMAR_BIN, "photo /c /a");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::string expected = slurp(dir_ / "photo.gfx");
    fs::remove(dir_ / "photo.gfx");

    // Words that are no option stand between and around the valid ones, which must still take
    // effect: the file has to equal the reference. The messages follow the order of the words, the
    // ESC byte is shown as text, and no message is expected for "/cz".
    Result r = run(PIXMAR_BIN, "photo -c -A /c /Z /a \"$(printf 'x\\033y')\" //1 /cz");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(slurp(dir_ / "photo.gfx"), expected);
    EXPECT_EQ(r.err,
              "pixmar : \u00AB -c \u00BB n'est pas une option : les options commencent par \u00AB "
              "/ \u00BB\n"
              "pixmar : \u00AB -A \u00BB n'est pas une option : les options commencent par \u00AB "
              "/ \u00BB\n"
              "pixmar : option inconnue \u00AB /Z \u00BB\n"
              "pixmar : \u00AB x\\x1By \u00BB n'est pas une option : les options commencent par "
              "\u00AB / \u00BB\n"
              "pixmar : option inconnue \u00AB //1 \u00BB\n");
}

#ifdef PIXMAR_CONVERT
// The picture the calculator shows for a decoded ".gfx", each pixel 3 x 3:
// with two planes the dark one counts twice as much as the light one.
std::string shownOnTheCalculator(const pixmar::testing::DecodedGrob& g, int planes) {
    // With two planes the rows of the second lie below those of the first, so the GROB is twice as
    // high as the picture shown: 198 / 2 = 99.
    const int rows = g.height / planes;
    std::string grey;
    for (int y = 0; y < 3 * rows; ++y) {
        for (int x = 0; x < 3 * g.width; ++x) {
            const auto row = static_cast<std::size_t>(y / 3);
            const auto column = static_cast<std::size_t>(x / 3);
            // Darkness runs from 0 to 3. With one plane a set bit is full black, 3. With two, the
            // upper plane counts 2 and the lower one, found the same number of rows further down,
            // counts 1.
            const int darkness = planes == 1
                                     ? 3 * g.bits[row][column]
                                     : 2 * g.bits[row][column] +
                                           g.bits[row + static_cast<std::size_t>(rows)][column];
            // Four even steps of grey: 0 gives 255, 1 gives 170, 2 gives 85 and 3 gives 0. A pixel
            // set only in the first plane is 255 - 85 * 2 = 85.
            grey += static_cast<char>(255 - 85 * darkness);
        }
    }
    return grey;
}

TEST_F(Cli, PictureOptionWritesTheGrobAsThePngBesideIt) {
    addPicture("photo.bmp", 320, 200,
               [](int x, int y) { return static_cast<std::uint8_t>((x * 3 + y * 5) & 0xFF); });
    struct Case {
        const char* program;
        const char* options;
        int planes;
        int width, rows;  // of the GROB, per plane
    } cases[] = {
        {PIXMAR_BIN, "/c /a", 2, 154, 99},           {PIXMAR_BIN, "/1 /c /a", 2, 77, 66},
        {PIXMAR_BIN, "/4 /c /a /g /t", 2, 318, 198}, {PIXMAR_MONO_BIN, "/c /a", 1, 154, 99},
        {PIXMAR_MONO_BIN, "/2 /c /a", 1, 154, 66},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.program) + " " + c.options;
        // First without the option, to have the file and the screens that the run with it must
        // repeat exactly.
        Result plain = run(c.program, std::string("photo ") + c.options);
        ASSERT_EQ(plain.exitCode, 0) << what << plain.err;
        const std::string gfx = slurp(dir_ / "photo.gfx");
        EXPECT_FALSE(fs::exists(dir_ / "photo.gfx.png")) << what;

        Result shown = run(c.program, std::string("photo ") + c.options + " /V");
        ASSERT_EQ(shown.exitCode, 0) << what << shown.err;
        // Nothing else changes: the same file, the same screens, no message.
        EXPECT_EQ(slurp(dir_ / "photo.gfx"), gfx) << what;
        EXPECT_EQ(shown.out, plain.out) << what;
        EXPECT_EQ(shown.err, "") << what;

        // PIXMAR_CONVERT is a string literal and joins the text around it. "gray:-" writes the
        // pixels to standard output as bare grey bytes without a header, which is the form that
        // shownOnTheCalculator() returns.
        const std::string command = "'" PIXMAR_CONVERT "' '" + (dir_ / "photo.gfx.png").string() +
                                    "' -depth 8 gray:- 2>'" + (dir_ / "convert.err").string() +
                                    "' >'" + (dir_ / "png.gray").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << what << slurp(dir_ / "convert.err");
        EXPECT_EQ(slurp(dir_ / "convert.err"), "") << what;
        std::vector<std::uint8_t> bytes(gfx.begin(), gfx.end());
        auto decoded = pixmar::testing::decodeGrob(bytes);
        ASSERT_TRUE(decoded) << what;
        EXPECT_EQ(decoded->width, c.width) << what;
        EXPECT_EQ(decoded->height, c.rows * c.planes) << what;
        const std::string png = slurp(dir_ / "png.gray");
        // One byte per pixel, each GROB pixel being 3 x 3: for 154 x 99 that makes 9 * 154 * 99 =
        // 137214 bytes.
        EXPECT_EQ(png.size(), std::size_t(9 * c.width * c.rows)) << what;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both pictures as text on a
        // failure.
        EXPECT_TRUE(png == shownOnTheCalculator(*decoded, c.planes)) << what;
        // The next round begins by checking that a run without "/v" makes no PNG, so this one must
        // not stay.
        fs::remove(dir_ / "photo.gfx.png");
    }
}

TEST_F(Cli, APngPictureKeepsItsNameBesideThePngOfTheGrob) {
    addPicture("photo.bmp", 320, 200, [](int x, int) { return static_cast<std::uint8_t>(x); });
    // The BMP is only a means of making the PNG and is removed, so that photo.png is the one
    // picture the name can lead to.
    const std::string convert =
        "cd '" + dir_.string() + "' && '" PIXMAR_CONVERT "' photo.bmp photo.png && rm photo.bmp";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    const std::string picture = slurp(dir_ / "photo.png");
    Result r = run(PIXMAR_BIN, "photo.png /c /a /v");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The PNG of the GROB is called photo.gfx.png. Under the name photo.png it would have replaced
    // the picture it was made from.
    EXPECT_EQ(slurp(dir_ / "photo.png"), picture);
    EXPECT_EQ(fs::file_size(dir_ / "photo.gfx"), 7953u);
    // The eight bytes with which a PNG file begins.
    EXPECT_EQ(slurp(dir_ / "photo.gfx.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}
#endif

TEST_F(Cli, ThePngNeverReplacesThePictureOrTheGrob) {
    addPicture("photo.bmp", 320, 200, [](int x, int) { return static_cast<std::uint8_t>(x); });
    const std::string picture = slurp(dir_ / "photo.bmp");

    // A link of the PNG's name to the picture: refused before anything is done.
    fs::create_symlink("photo.bmp", dir_ / "photo.gfx.png");
    Result r = run(PIXMAR_BIN, "photo /c /a /v");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("\u00AB photo.gfx.png \u00BB serait l'image elle-m\u00EAme"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(dir_ / "photo.bmp"), picture);
    EXPECT_FALSE(fs::exists(dir_ / "photo.gfx"));

    // A link to the GROB: the GROB is written and kept, the PNG is not.
    fs::remove(dir_ / "photo.gfx.png");
    // photo.gfx does not exist yet, so the link leads nowhere when the run starts. The two names
    // become one file only once the GROB has been written, which is why this refusal comes after
    // it and not before.
    fs::create_symlink("photo.gfx", dir_ / "photo.gfx.png");
    r = run(PIXMAR_BIN, "photo /c /a /v");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("serait le fichier \u00AB photo.gfx \u00BB lui-m\u00EAme"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(fs::file_size(dir_ / "photo.gfx"), 7953u);
    // The height in the header is 198, two planes of 99 rows. The size alone would not show
    // whether these bytes are the GROB or something written over it.
    EXPECT_EQ(slurp(dir_ / "photo.gfx").rfind("%%HP: T(3)A(D)F(.);\rGROB 154 198 ", 0), 0u);
    EXPECT_EQ(slurp(dir_ / "photo.bmp"), picture);

    // A name the PNG cannot take: told before the questions, and no GROB either.
    fs::remove(dir_ / "photo.gfx.png");
    fs::remove(dir_ / "photo.gfx");
    fs::create_directory(dir_ / "photo.gfx.png");
    // Without "/c /a" there would be questions, and the empty input would end the run with another
    // message. That this message stands alone proves the name was checked first.
    r = run(PIXMAR_BIN, "photo /v");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "pixmar : Impossible de cr\u00E9er le fichier \u00AB photo.gfx.png \u00BB : c'est un "
              "r\u00E9pertoire, pas un fichier ordinaire.\n");
    EXPECT_FALSE(fs::exists(dir_ / "photo.gfx"));
}

// Fault injection: each case prepares a directory, runs a program there as a
// user would, and checks the exit code, the message on standard error, the
// output file and the picture, whose bytes never change. Every run has a time
// limit, so that a run that blocks fails instead of hanging the suite.

// The output file after the run: none, the old one untouched, a whole GROB,
// or the start of one (as far as the file-size limit of the case let it go).
enum class Output { Absent, Old, Complete, Incomplete };

// One case for runCases(). The cases name only the fields that differ from these defaults, and
// designated initialisers must follow the order of declaration, so moving a field here breaks the
// lists below.
struct Injection {
    std::string what{};
    std::function<void(const fs::path&)> prepare{};
    std::string args{};
    int exitCode = 0;
    std::string says{};  // in standard error; empty: nothing there
    // The state expected of outputName after the run. That name is relative to the case's
    // directory and need not be the file the program was asked to write: it can be a link's target
    // or a copy.
    Output output = Output::Absent;
    std::string outputName = "v.gfx";
    bool unprivileged = false;  // as a user whom permissions stop, even under root
    // Placed directly in front of the "timeout" command. A shell builtin such as ulimit therefore
    // needs its own "&&" at the end, while a wrapping command such as unshare takes the rest of
    // the line as its arguments.
    std::string before{};       // shell commands before the program (a limit)
    std::string stdoutTo = "stdout";
    std::string picture = "v.bmp";  // its bytes are compared before and after
};

// Short and unlike the start of a GROB, so an old file, a new one and a partly written one can be
// told apart.
const std::string OldOutput = "old output";

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// 320 x 200 with 8 bits per pixel: 1078 bytes of headers and palette + 64000 of pixels = 65078,
// the size that the message about a truncated picture names.
void writeValidPicture(const fs::path& p) {
    auto bytes = pixmar::tools::encodeBmp(pixmar::tools::makePicture(
        320, 200, [](int x, int y) { return static_cast<std::uint8_t>(x * 3 + y); }));
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The size and the first mebibyte: enough to see a change, even of a 4 GiB file.
std::string fingerprint(const fs::path& p) {
    std::error_code error;
    // symlink_status looks at the link itself, while exists follows it: a link that is there but
    // leads to nothing gets a value of its own.
    if (fs::is_symlink(fs::symlink_status(p)) && !fs::exists(p)) return "dangling";
    // Also keeps the stream below from opening a FIFO, which would block. The check follows links,
    // so a link to a regular file is read like the file.
    if (!fs::is_regular_file(p, error)) return "not a regular file";
    std::ifstream in(p, std::ios::binary);
    std::string head(1 << 20, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than a mebibyte fills only part of the buffer. Cutting it to what was read
    // keeps the padding out, so the fingerprint ends where the file does.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return std::to_string(fs::file_size(p)) + ":" + head;
}

// The effective user is the one whose permissions the kernel checks, and root passes the ordinary
// ones. The cases about refused access therefore have to change user when the suite runs as root.
bool runsAsRoot() { return ::geteuid() == 0; }

// Adds a table-driven run to the fixture: each case gets a subdirectory, is prepared, run through
// the shell under a time limit, and then checked for its exit code, message, output, picture and
// leftovers.
class FaultInjection : public Cli {
protected:
    void runCases(const std::vector<Injection>& cases) {
        int n = 0;
        for (const Injection& c : cases) {
            SCOPED_TRACE(c.what);
            // The directories are called case1, case2 and so on, by place in the list. Some tests
            // look into them by number after the run, so inserting a case shifts the names they
            // use.
            const fs::path dir = dir_ / ("case" + std::to_string(++n));
            fs::create_directories(dir);
            writeValidPicture(dir / "v.bmp");
            c.prepare(dir);
            // Done after prepare, so that the files it made as root keep their owner. Only the
            // case's directory itself is handed over: the program may create files there, but a
            // subdirectory stays root's.
            if (c.unprivileged && runsAsRoot()) ::chown(dir.c_str(), 65534, 65534);
            // Taken after prepare, which may damage or replace the picture on purpose, and before
            // the program starts: only what the program does can make a difference.
            const std::string picture = fingerprint(dir / c.picture);

            std::string program = PIXMAR_BIN;
            if (c.unprivileged && runsAsRoot())
                program = "setpriv --reuid=65534 --regid=65534 --clear-groups " + program;
            // Standard input is empty, so a question ends the run with exit code 1 and a message
            // of its own. When the 30 seconds run out, "timeout" returns a code that no case
            // expects.
            std::string command = "cd '" + dir.string() + "' && " + c.before + " timeout -k 5 30 " +
                                  program + " " + c.args + " </dev/null >" + c.stdoutTo +
                                  " 2>stderr";
            int status = std::system(command.c_str());
            int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::string err = slurp(dir / "stderr");

            EXPECT_EQ(code, c.exitCode) << err;
            if (c.says.empty()) {
                EXPECT_EQ(err, "");
            } else {
                EXPECT_NE(err.find(c.says), std::string::npos) << err;
            }
            // One message on one line: the first line end must be the last character, and there is
            // none when the text is empty.
            EXPECT_EQ(err.find("\n"), err.empty() ? std::string::npos : err.size() - 1) << err;
            EXPECT_EQ(fingerprint(dir / c.picture), picture);
            expectOutput(dir / c.outputName, c.output);
            // Names that begin with ".pixmar-" must not remain in the case's directory or below
            // it, whether the run succeeded or failed.
            for (const auto& e : fs::recursive_directory_iterator(dir))
                EXPECT_FALSE(e.path().filename().string().starts_with(".pixmar-"))
                    << e.path() << " left behind";
        }
    }

    static void expectOutput(const fs::path& p, Output expected) {
        std::error_code error;
        bool regular = fs::is_regular_file(p, error);
        switch (expected) {
            // Asks only that no regular file is there. In some cases the name is itself a
            // directory, a FIFO or a link to a device, and that stays.
            case Output::Absent: EXPECT_FALSE(regular) << p; break;
            case Output::Old: EXPECT_EQ(slurp(p), OldOutput) << p; break;
            case Output::Complete:
            case Output::Incomplete: {
                std::string gfx = slurp(p);
                // 33 bytes before the digits, 2 planes of 99 rows of 40 digits (/3)
                if (expected == Output::Complete) {
                    EXPECT_EQ(gfx.size(), 7953u) << p;
                } else {
                    EXPECT_LT(gfx.size(), 7953u) << p;
                }
                // The first 25 bytes of a GROB file. They are required of an incomplete one too,
                // which tells the start of a new file from the rest of the old one.
                EXPECT_EQ(gfx.substr(0, 25), "%%HP: T(3)A(D)F(.);\rGROB ") << p;
            }
        }
    }
};

TEST_F(FaultInjection, PicturesThatAreRefused) {
    // Kept outside the case so that the FIFO still has its writer while the program runs. It is
    // closed after the last case; -1 means that it was never opened.
    int writer = -1;
    runCases({
        {.what = "missing",
         .prepare = [](const fs::path&) {},
         .args = "nothere /c /a",
         .exitCode = 1,
         .says = "\u00AB nothere.bmp \u00BB : fichier ou r\u00E9pertoire introuvable.",
         .outputName = "nothere.gfx"},
        {.what = "unreadable",
         .prepare = [](const fs::path& d) { ::chmod((d / "v.bmp").c_str(), 0); },
         .args = "v /c /a",
         .exitCode = 1,
         .says = "\u00AB v.bmp \u00BB : acc\u00E8s refus\u00E9.",
         .unprivileged = true},
        {.what = "a directory",
         .prepare = [](const fs::path& d) { fs::create_directory(d / "d.bmp"); },
         .args = "d /c /a",
         .exitCode = 1,
         .says = "\u00AB d.bmp \u00BB : c'est un r\u00E9pertoire, pas un fichier ordinaire.",
         .outputName = "d.gfx"},
        {.what = "a FIFO without a writer",
         .prepare = [](const fs::path& d) { ::mkfifo((d / "f.bmp").c_str(), 0644); },
         .args = "f /c /a",
         .exitCode = 1,
         .says = "\u00AB f.bmp \u00BB : c'est un tube nomm\u00E9 (FIFO), pas un fichier ordinaire.",
         .outputName = "f.gfx"},
        {.what = "a FIFO with a writer",
         .prepare =
             [&writer](const fs::path& d) {
                 ::mkfifo((d / "f.bmp").c_str(), 0644);
                 // On Linux a FIFO opened for reading and writing has both its ends at once, so
                 // this open succeeds without waiting for a reader.
                 writer = ::open((d / "f.bmp").c_str(), O_RDWR | O_NONBLOCK);
                 // The two bytes wait in the FIFO and are those with which a BMP begins, so a
                 // program that read it would see a promising start. It has to refuse the file for
                 // its kind and not for its contents.
                 ASSERT_EQ(::write(writer, "BM", 2), 2);
             },
         .args = "f /c /a",
         .exitCode = 1,
         .says = "\u00AB f.bmp \u00BB : c'est un tube nomm\u00E9 (FIFO)",
         .outputName = "f.gfx"},
        {.what = "a device through a link",
         .prepare = [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "z.bmp"); },
         .args = "z /c /a",
         .exitCode = 1,
         .says = "\u00AB z.bmp \u00BB : c'est un p\u00E9riph\u00E9rique, pas un fichier ordinaire.",
         .outputName = "z.gfx"},
        {.what = "a symbolic link loop",
         .prepare =
             [](const fs::path& d) {
                 fs::create_symlink("l2.bmp", d / "l1.bmp");
                 fs::create_symlink("l1.bmp", d / "l2.bmp");
             },
         .args = "l1 /c /a",
         .exitCode = 1,
         .says =
             "\u00AB l1.bmp \u00BB : les liens symboliques qui y m\u00E8nent forment une boucle.",
         .outputName = "l1.gfx"},
        {.what = "a dangling link",
         .prepare = [](const fs::path& d) { fs::create_symlink("gone.bmp", d / "g.bmp"); },
         .args = "g /c /a",
         .exitCode = 1,
         .says = "\u00AB g.bmp \u00BB : c'est un lien symbolique vers un fichier qui n'existe pas.",
         .outputName = "g.gfx"},
        {.what = "truncated",
         .prepare = [](const fs::path& d) { fs::resize_file(d / "v.bmp", 40000); },
         .args = "v /c /a",
         .exitCode = 1,
         .says = "il fait 40000 octets, alors que ses dimensions en demandent 65078 (largeur "
                 "\u00D7 hauteur + 1078) : il est tronqu\u00E9."},
        {.what = "4 GiB, sparse",
         .prepare = [](const fs::path& d) { fs::resize_file(d / "v.bmp", 1ull << 32); },
         .args = "v /c /a",
         .exitCode = 1,
         .says = "il fait 4294967296 octets, plus qu'aucune image BMP ne peut en avoir "
                 "(4294967295 au plus)."},
        // A progressive JPEG of 64 x 48 whose last scan comes 200,000 times
        // more (a few MB): refused at its 1,001st scan, in well under a second.
        {.what = "a JPEG of too many scans",
         .prepare =
             [](const fs::path& d) {
                 // The picture has to be progressive, because only such a JPEG is made of many
                 // scans over the same pixels. The "ulimit -t 1" of this case allows one second of
                 // processor time, so decoding all the repeats would kill the program.
                 const pixmar::testing::IndexedPicture square{
                     64, 48, {{255, 255, 255}, {0, 0, 0}}, [](int x, int) {
                         return std::uint8_t(x < 32);
                     }};
                 const auto jpeg = pixmar::testing::encodeJpeg(
                     pixmar::testing::colourPictureOf(square), {.progressive = true});
                 const auto bomb = pixmar::testing::withLastScanRepeated(jpeg, 200000);
                 std::ofstream(d / "bomb.jpg", std::ios::binary)
                     .write(reinterpret_cast<const char*>(bomb.data()),
                            static_cast<std::streamsize>(bomb.size()));
             },
         .args = "bomb.jpg /c /a",
         .exitCode = 1,
         .says =
             "Impossible de lire l'image JPEG \u00AB bomb.jpg \u00BB : c'est un JPEG progressif "
             "de plus de 1000 passes (scans), plus que Pixmar n'en lit.",
         .outputName = "bomb.gfx",
         .before = "ulimit -t 1 &&"},
        {.what = "4 GiB, sparse, of no BMP",
         .prepare =
             [](const fs::path& d) {
                 writeFile(d / "big.jpg", "\xFF\xD8\xFF\xE0");
                 // 4294967296 + 100 is the 4294967396 of the message. Only the four bytes at the
                 // start are stored; the rest is a hole that takes no room on the disk.
                 fs::resize_file(d / "big.jpg", (1ull << 32) + 100);
             },
         .args = "big.jpg /c /a",
         .exitCode = 1,
         .says = "Le fichier \u00AB big.jpg \u00BB est trop grand pour \u00EAtre lu : il fait "
                 "4294967396 octets, et une image en a 4294967295 au plus.",
         .outputName = "big.gfx"},
        {.what = "two names that differ only by case",
         .prepare =
             [](const fs::path& d) {
                 // Neither "V.bmp" nor "v.BMP" is exactly the "v.bmp" that is looked for, so the
                 // rule that the name as typed comes first can't decide between them. The picture
                 // watched is V.bmp, since v.bmp no longer exists.
                 fs::rename(d / "v.bmp", d / "V.bmp");
                 writeValidPicture(d / "v.BMP");
             },
         .args = "v /c /a",
         .exitCode = 1,
         .says = "\u00AB v.bmp \u00BB : le nom est ambigu, plusieurs fichiers y r\u00E9pondent "
                 "sans distinction de majuscules et minuscules : \u00AB V.bmp \u00BB, \u00AB "
                 "v.BMP \u00BB.",
         .picture = "V.bmp"},
        // A name typed with its extension is told first, then the ".bmp" name
        // tried with it.
        {.what = "missing, named with its extension",
         .prepare = [](const fs::path&) {},
         .args = "nothere.jpg /c /a",
         .exitCode = 1,
         .says = "\u00AB nothere.jpg \u00BB : fichier ou r\u00E9pertoire introuvable. Il "
                 "n'existe pas non plus de fichier \u00AB nothere.jpg.bmp \u00BB.",
         .outputName = "nothere.gfx"},
        {.what = "a directory named like a picture",
         .prepare = [](const fs::path& d) { fs::create_directory(d / "dir.jpg"); },
         .args = "dir.jpg /c /a",
         .exitCode = 1,
         .says = "\u00AB dir.jpg \u00BB : c'est un r\u00E9pertoire, pas un fichier ordinaire.",
         .outputName = "dir.gfx"},
    });
    if (writer >= 0) ::close(writer);
}

// Where the output cannot be written the run stops before the scan: these runs
// would otherwise ask about the picture's values, and find no answer.
TEST_F(FaultInjection, OutputsThatCannotBeWrittenAreToldAtOnce) {
    runCases({
        {.what = "its directory missing, through a link",
         .prepare = [](const fs::path& d) { fs::create_symlink("nodir/v.gfx", d / "v.gfx"); },
         .args = "v",
         .exitCode = 1,
         .says = "Impossible de cr\u00E9er le fichier \u00AB v.gfx \u00BB : fichier ou "
                 "r\u00E9pertoire introuvable."},
        {.what = "its directory read-only",
         .prepare =
             [](const fs::path& d) {
                 // The picture is written before the directory loses its write permission, which
                 // would otherwise stop the preparation too when the suite does not run as root.
                 fs::create_directory(d / "ro");
                 writeValidPicture(d / "ro/v.bmp");
                 ::chmod((d / "ro").c_str(), 0555);
             },
         .args = "ro/v",
         .exitCode = 1,
         .says = "\u00AB ro/v.gfx \u00BB : acc\u00E8s refus\u00E9.",
         .outputName = "ro/v.gfx",
         .unprivileged = true,
         .picture = "ro/v.bmp"},
        {.what = "read-only, in a directory that takes new files",
         .prepare =
             [](const fs::path& d) {
                 // Replacing a file by renaming a new one over it needs only the permission of the
                 // directory, which is given here. The file's own read-only mode has to be
                 // respected all the same.
                 writeFile(d / "v.gfx", OldOutput);
                 ::chmod((d / "v.gfx").c_str(), 0444);
             },
         .args = "v",
         .exitCode = 1,
         .says = "Impossible de cr\u00E9er le fichier \u00AB v.gfx \u00BB : acc\u00E8s "
                 "refus\u00E9.",
         .output = Output::Old,
         .unprivileged = true},
        // Root may write any file, but a read-only one keeps what it holds.
        {.what = "read-only, for root as for anyone",
         .prepare =
             [](const fs::path& d) {
                 writeFile(d / "v.gfx", OldOutput);
                 ::chmod((d / "v.gfx").c_str(), 0444);
             },
         .args = "v",
         .exitCode = 1,
         .says = "Impossible de cr\u00E9er le fichier \u00AB v.gfx \u00BB : acc\u00E8s "
                 "refus\u00E9.",
         .output = Output::Old},
        {.what = "a directory",
         .prepare = [](const fs::path& d) { fs::create_directory(d / "v.gfx"); },
         .args = "v",
         .exitCode = 1,
         .says = "\u00AB v.gfx \u00BB : c'est un r\u00E9pertoire, pas un fichier ordinaire."},
        {.what = "a FIFO",
         .prepare = [](const fs::path& d) { ::mkfifo((d / "v.gfx").c_str(), 0644); },
         .args = "v",
         .exitCode = 1,
         .says =
             "\u00AB v.gfx \u00BB : c'est un tube nomm\u00E9 (FIFO), pas un fichier ordinaire."},
        {.what = "a link to a device",
         .prepare = [](const fs::path& d) { fs::create_symlink("/dev/full", d / "v.gfx"); },
         .args = "v",
         .exitCode = 1,
         .says =
             "\u00AB v.gfx \u00BB : c'est un p\u00E9riph\u00E9rique, pas un fichier ordinaire."},
    });
    // The link case may run as root, which would be able to replace the device by a file. This
    // makes sure that the device is still there.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// ro/ takes no new file, but its old output belongs to the unprivileged user.
void readOnlyDirectoryWithItsOutput(const fs::path& d) {
    fs::create_directory(d / "ro");
    writeValidPicture(d / "ro/v.bmp");
    writeFile(d / "ro/v.gfx", OldOutput);
    // Under root the file is given to the user the program will run as, so that it can be written
    // although its directory can't. Otherwise it already belongs to the user running the suite.
    if (runsAsRoot()) ::chown((d / "ro/v.gfx").c_str(), 65534, 65534);
    ::chmod((d / "ro").c_str(), 0555);
}

TEST_F(FaultInjection, FailedWritesLeaveTheOldOutput) {
    // The limit of 4 counts units of 512 or 1024 bytes, depending on the shell: 2048 or 4096
    // bytes, in both cases less than the 7953 of a whole GROB. The write must therefore break off
    // in the middle.
    std::vector<Injection> cases = {
        {.what = "the file-size limit",
         .prepare = [](const fs::path& d) { writeFile(d / "v.gfx", OldOutput); },
         .args = "v /c /a",
         .exitCode = 1,
         .says = "\u00AB v.gfx \u00BB a \u00E9chou\u00E9 : la taille permise pour un fichier est "
                 "d\u00E9pass\u00E9e (limite de taille des fichiers du processus) ; aucun fichier "
                 "n'a \u00E9t\u00E9 \u00E9crit ni remplac\u00E9.",
         .output = Output::Old,
         .before = "ulimit -f 4 &&"},
        {.what = "a read-only directory, the old output writable: written in place",
         .prepare = readOnlyDirectoryWithItsOutput,
         .args = "ro/v /c /a",
         .exitCode = 0,
         .says = "",
         .output = Output::Complete,
         .outputName = "ro/v.gfx",
         .unprivileged = true,
         .picture = "ro/v.bmp"},
        {.what = "written in place, and the file-size limit: the old output is cut short",
         .prepare = readOnlyDirectoryWithItsOutput,
         .args = "ro/v /c /a",
         .exitCode = 1,
         .says = "\u00AB ro/v.gfx \u00BB a \u00E9chou\u00E9 : la taille permise pour un fichier "
                 "est d\u00E9pass\u00E9e (limite de taille des fichiers du processus) ; le fichier "
                 "est incomplet.",
         .output = Output::Incomplete,
         .outputName = "ro/v.gfx",
         .unprivileged = true,
         .before = "ulimit -f 4 &&",
         .picture = "ro/v.bmp"},
    };
    // A full disk: a tmpfs of two pages in a mount namespace of the run's own,
    // holding the old output and a link to the picture.
    const bool tmpfs = std::system(
                           "unshare -m sh -c 'mount -t tmpfs -o size=8k tmpfs /mnt' "
                           ">/dev/null 2>&1") == 0;
    // Worked out before the case is added: runCases() counts from 1, so after three cases the next
    // one lies in case4.
    const std::string fullDisk = "case" + std::to_string(cases.size() + 1);
    if (tmpfs) {
        cases.push_back(
            {.what = "a full disk",
             .prepare =
                 [](const fs::path& d) {
                     fs::create_directory(d / "small");
                     // The script gets the program's command as its arguments. The mount exists
                     // only in its own namespace and vanishes with it, so the output and a listing
                     // are copied to the case's directory first, and the program's exit code is
                     // handed on. Of the two pages the old output holds one; a GROB of 7953 bytes
                     // needs two, so it can't be written beside it.
                     writeFile(d / "full.sh",
                               "mount -t tmpfs -o size=8k tmpfs small || exit 97\n"
                               "ln -s ../v.bmp small/v.bmp\n"
                               "printf '" +
                                   OldOutput +
                                   "' >small/v.gfx\n"
                                   "\"$@\"\ncode=$?\n"
                                   "cp small/v.gfx after.gfx\n"
                                   "ls -A small >listing\nexit $code\n");
                 },
             .args = "small/v /c /a",
             .exitCode = 1,
             .says = "\u00AB small/v.gfx \u00BB a \u00E9chou\u00E9 : plus de place sur le disque ; "
                     "aucun fichier n'a \u00E9t\u00E9 \u00E9crit ni remplac\u00E9.",
             .output = Output::Old,
             .outputName = "after.gfx",
             .before = "unshare -m sh full.sh"});
    } else {
        // Mounting needs rights that the suite may not have. The other cases still run, and the
        // note tells that this one did not.
        std::cout << "[   NOTE   ] no tmpfs can be mounted here: the file-size limit stands in "
                     "for a full disk\n";
    }
    runCases(cases);
    // Nothing but the old output and the picture's link on the full disk.
    if (tmpfs) {
        // The leftover check of runCases() can't look into the file system that is gone, so the
        // listing taken inside it stands in for that check.
        EXPECT_EQ(slurp(dir_ / fullDisk / "listing"), "v.bmp\nv.gfx\n");
    }
}

TEST_F(FaultInjection, LongNamesAndNamesWithBlanksAreUsedWhole) {
    const std::string longName(200, 'n');
    // 253 bytes with its extension: the name with ".bmp" tried first is longer
    // than a name may be, and is only a name that does not exist.
    const std::string longest = std::string(249, 'n') + ".bmp";
    // 249 + 4 = 253 bytes fit into the usual limit of 255 for a file name, and ".gfx" is as long
    // as ".bmp", so the output fits too. With a second ".bmp" the name would have 257, and the
    // error for that must not end the search.
    runCases({
        {.what = "253 bytes, typed with its extension",
         .prepare = [&](const fs::path& d) { fs::rename(d / "v.bmp", d / longest); },
         .args = longest + " /c /a",
         .exitCode = 0,
         .says = "",
         .output = Output::Complete,
         .outputName = std::string(249, 'n') + ".gfx",
         .picture = longest},
        {.what = "200 characters",
         .prepare = [&](const fs::path& d) { fs::rename(d / "v.bmp", d / (longName + ".bmp")); },
         .args = longName + " /c /a",
         .exitCode = 0,
         .says = "",
         .output = Output::Complete,
         .outputName = longName + ".gfx",
         .picture = longName + ".bmp"},
        {.what = "200 characters, missing",
         .prepare = [](const fs::path&) {},
         .args = longName + " /c /a",
         .exitCode = 1,
         .says = "\u00AB " + longName + ".bmp \u00BB : fichier ou r\u00E9pertoire introuvable."},
        {.what = "a blank, beside the picture of its first word",
         .prepare = [](const fs::path& d) { fs::copy_file(d / "v.bmp", d / "v w.bmp"); },
         .args = "'v w' /c /a",
         .exitCode = 0,
         .says = "",
         .output = Output::Complete,
         .outputName = "v w.gfx",
         .picture = "v w.bmp"},
        {.what = "a blank, only the picture of its first word there",
         .prepare = [](const fs::path&) {},
         .args = "'v w' /c /a",
         .exitCode = 1,
         .says = "\u00AB v w.bmp \u00BB : fichier ou r\u00E9pertoire introuvable."},
    });
    // The picture of the first word is not converted instead.
    EXPECT_FALSE(fs::exists(dir_ / "case4/v.gfx"));
    // The fifth case has only v.bmp, so "v w" must not be cut at the blank and lead to v.gfx.
    EXPECT_FALSE(fs::exists(dir_ / "case5/v.gfx"));
}

// Links and files of another user in a shared directory (sticky, writable by
// all), as root meets them in /tmp: user 65534 planted them.
TEST_F(FaultInjection, OtherUsersLinksAndFilesInASharedDirectory) {
    if (!runsAsRoot()) GTEST_SKIP() << "files of another user can be made only as root";
    // Sets up a picture and, under the output's name, a link that belongs to user 65534 and leads
    // to a file of root's outside the directory. Only the directory's mode differs between the two
    // cases that use it, so the mode alone decides whether the link is followed.
    auto sharedWith = [](const fs::path& d, mode_t mode) {
        fs::create_directory(d / "shared");
        ::chmod((d / "shared").c_str(), mode);
        writeValidPicture(d / "shared/v.bmp");
        writeFile(d / "precious", OldOutput);  // root's, which only root may write
        fs::create_symlink(d / "precious", d / "shared/v.gfx");
        ::lchown((d / "shared/v.gfx").c_str(), 65534, 65534);
    };
    // The first two cases watch the link's target and not the link: "precious" must keep its old
    // text when the link is refused, and hold the whole GROB when it is followed.
    runCases({
        {.what = "a link of another user: not followed",
         .prepare = [&](const fs::path& d) { sharedWith(d, 01777); },
         .args = "shared/v /c /a",
         .exitCode = 1,
         .says = "\u00AB shared/v.gfx \u00BB : c'est un lien symbolique d'un autre utilisateur "
                 "dans un r\u00E9pertoire partag\u00E9 (sticky), qui n'est pas suivi.",
         .output = Output::Old,
         .outputName = "precious",
         .picture = "shared/v.bmp"},
        // The same link where the directory is not shared: followed.
        {.what = "a link of another user in a directory of root's",
         .prepare = [&](const fs::path& d) { sharedWith(d, 0755); },
         .args = "shared/v /c /a",
         .exitCode = 0,
         .says = "",
         .output = Output::Complete,
         .outputName = "precious",
         .picture = "shared/v.bmp"},
        // As 65534, root's file there cannot be replaced: told before the
        // questions (without "/c /a" they would be asked, and find no answer).
        {.what = "another user's file in a shared directory",
         .prepare =
             [](const fs::path& d) {
                 fs::create_directory(d / "tmp");
                 ::chmod((d / "tmp").c_str(), 01777);
                 writeValidPicture(d / "tmp/v.bmp");
                 // Everyone may write into this file, but in a sticky directory only the owner of
                 // the file or of the directory, or root, may rename or remove it. So its contents
                 // could be changed by user 65534, while the file itself can't be replaced.
                 writeFile(d / "tmp/v.gfx", OldOutput);
                 ::chmod((d / "tmp/v.gfx").c_str(), 0666);
             },
         .args = "tmp/v",
         .exitCode = 1,
         .says = "Impossible de cr\u00E9er le fichier \u00AB tmp/v.gfx \u00BB : il appartient "
                 "\u00E0 un autre utilisateur, dans un r\u00E9pertoire partag\u00E9 (sticky) "
                 "o\u00F9 seul son propri\u00E9taire peut le remplacer.",
         .output = Output::Old,
         .outputName = "tmp/v.gfx",
         .unprivileged = true,
         .picture = "tmp/v.bmp"},
    });
}

// The output's name made a link to the picture while a question waits: the
// answers come from a FIFO, and the link is made before they are given.
TEST_F(FaultInjection, ALinkMadeDuringAQuestionIsNotWrittenThrough) {
    struct Case {
        const char* what;
        const char* options;
        const char* link;  // made during the question
        const char* says;
        // The GROB is written before the PNG, so a PNG refused at the end leaves a complete GROB
        // behind.
        bool grobWritten;
    } cases[] = {
        {"the GROB's name", "/c", "v.gfx",
         "Impossible de cr\u00E9er le fichier \u00AB v.gfx \u00BB : son nom m\u00E8ne \u00E0 un "
         "autre fichier qu'au d\u00E9but de la conversion",
         false},
        {"the PNG's name", "/c /v", "v.gfx.png",
         "Impossible de cr\u00E9er le fichier \u00AB v.gfx.png \u00BB : son nom m\u00E8ne", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The link's name also serves as the name of the case's directory, which keeps the two
        // cases apart.
        const fs::path dir = dir_ / c.link;
        fs::create_directories(dir);
        // Grey bands under "/c": two questions.
        auto bytes = pixmar::tools::encodeBmp(pixmar::tools::makePicture(320, 200, [](int x, int) {
            return std::uint8_t(x < 100 ? 0 : x < 200 ? 30 : 255);
        }));
        std::ofstream(dir / "v.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        const std::string picture = fingerprint(dir / "v.bmp");
        // Unlike a file of answers, a FIFO lets the script hold the answers back: the program
        // waits at its first question until something is written.
        ASSERT_EQ(::mkfifo((dir / "answers").c_str(), 0600), 0);
        // The program starts in the background, and its opening of the FIFO completes when the
        // script opens the other end as descriptor 3. The script then looks for the first question
        // up to 300 times, 0.05 seconds apart, about 15 seconds in all. Only then does it make the
        // link and send both answers; closing the descriptor ends the input.
        const std::string script =
            "cd '" + dir.string() + "' && (timeout -k 5 30 " + PIXMAR_BIN + " v " + c.options +
            " <answers >stdout 2>stderr; echo $? >code) & cd '" + dir.string() +
            "' && exec 3>answers && "
            "for i in $(seq 300); do grep -q Valeur stderr 2>/dev/null && break; sleep 0.05; done "
            "&& ln -s v.bmp " +
            c.link + " && printf '1\n1\n' >&3 && exec 3>&- && wait";
        writeFile(dir / "during.sh", script + "\n");
        ASSERT_EQ(std::system(("bash '" + (dir / "during.sh").string() + "'").c_str()), 0);
        EXPECT_EQ(slurp(dir / "code"), "1\n");
        const std::string err = slurp(dir / "stderr");
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(fingerprint(dir / "v.bmp"), picture);
        // The link must still be a link: the program may neither write through it nor put a file
        // in its place.
        EXPECT_TRUE(fs::is_symlink(dir / c.link));
        if (c.grobWritten) {
            expectOutput(dir / "v.gfx", Output::Complete);
        }
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_FALSE(e.path().filename().string().starts_with(".pixmar-")) << e.path();
    }
}

TEST_F(FaultInjection, APngThatCannotBeWrittenLeavesTheGrobAndSaysSo) {
    // 50 units are 25600 or 51200 bytes, depending on the shell. The GROB with its 7953 bytes
    // stays below either, so the limit is met by the PNG, which holds nine pixels for each one of
    // the GROB.
    runCases({
        {.what = "the file-size limit reached by the PNG alone",
         .prepare = [](const fs::path&) {},
         .args = "v /c /a /v",
         .exitCode = 1,
         .says = "L'\u00E9criture du fichier \u00AB v.gfx.png \u00BB a \u00E9chou\u00E9 : la "
                 "taille permise pour un fichier est d\u00E9pass\u00E9e (limite de taille des "
                 "fichiers du processus) ; il n'a \u00E9t\u00E9 ni \u00E9crit ni remplac\u00E9. "
                 "Le GROB \u00AB v.gfx \u00BB est \u00E9crit.",
         .output = Output::Complete,
         .before = "ulimit -f 50 &&"},
    });
    EXPECT_FALSE(fs::exists(dir_ / "case1/v.gfx.png"));
}

TEST_F(FaultInjection, TextThatCannotBeWrittenIsAFailure) {
    // In the first case the GROB is complete and the exit code is 1 all the same, because the
    // closing screen was lost. The message can still be read, as standard error goes to a file of
    // its own.
    runCases({
        {.what = "a conversion to a full standard output",
         .prepare = [](const fs::path&) {},
         .args = "v /c /a",
         .exitCode = 1,
         .says = "Impossible d'\u00E9crire sur la sortie standard : plus de place sur le disque.",
         .output = Output::Complete,
         .stdoutTo = "/dev/full"},
        {.what = "the banner to a full standard output",
         .prepare = [](const fs::path&) {},
         .args = "",
         .exitCode = 1,
         .says = "Impossible d'\u00E9crire sur la sortie standard : plus de place sur le disque.",
         .stdoutTo = "/dev/full"},
    });
}

TEST_F(FaultInjection, TwoRunsAtOnceLeaveOneWholeFile) {
    // The same picture, two size schemes: the file is one of the two, never a mix.
    writeValidPicture(dir_ / "v.bmp");
    std::string whole[2];
    const char* options[2] = {"/c /a /4", "/c /a /1"};
    // Each scheme is first run alone to learn its whole file; these two are the only contents
    // allowed after a round.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(run(PIXMAR_BIN, std::string("v ") + options[i]).exitCode, 0);
        whole[i] = slurp(dir_ / "v.gfx");
    }
    // If the two files were equal, a mixture of them could not be recognised.
    ASSERT_NE(whole[0], whole[1]);
    // Both on one processor, so that the scheduler switches between them at
    // times of its own, often while one of them is writing: a file emptied and
    // rewritten in place came out mixed in about one round of four.
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // Takes the first processor that this process may use. Number 0 may be excluded, for instance
    // in a container, and taskset would then fail.
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed)) ++cpu;
    const std::string program = "taskset -c " + std::to_string(cpu) + " " + PIXMAR_BIN + " v ";
    // With a mixture in one round of four, 25 rounds would all miss it with a probability of 0.75
    // to the power of 25, less than one in a thousand.
    for (int round = 0; round < 25; ++round) {
        std::string both = "cd '" + dir_.string() + "' && (" + program + options[0] +
                           " >/dev/null 2>err0 </dev/null; echo $? >code0) & (cd '" +
                           dir_.string() + "' && " + program + options[1] +
                           " >/dev/null 2>err1 </dev/null; echo $? >code1) & wait";
        ASSERT_EQ(std::system(("bash -c \"" + both + "\"").c_str()), 0);
        EXPECT_EQ(slurp(dir_ / "code0"), "0\n") << slurp(dir_ / "err0");
        EXPECT_EQ(slurp(dir_ / "code1"), "0\n") << slurp(dir_ / "err1");
        // Either run may finish last, so both files are right. A size or a beginning that fits
        // neither would mean that both runs wrote into the same file.
        std::string gfx = slurp(dir_ / "v.gfx");
        EXPECT_TRUE(gfx == whole[0] || gfx == whole[1])
            << "round " << round << ": " << gfx.size() << " bytes";
    }
}

}  // namespace
