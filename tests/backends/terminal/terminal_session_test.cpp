// The programs in a real terminal: each test starts its own tmux server with
// one 120 x 40 pane, runs a program there through a small shell script that
// records the terminal settings (stty -g) before and after it and its exit
// status, sends keys, and reads the pane back with its colours.
#include <gtest/gtest.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BmpWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int PaneColumns = 120;
constexpr int PaneRows = 40;
constexpr auto Patience = 30s;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Standard output of a shell command.
std::string shell(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// One character cell of a captured pane: its text and its SGR colours, as
// the parameters that chose them ("92", "2;255;0;0"; empty for the default).
struct PaneCell {
    std::string text;
    std::string foreground;
    std::string background;
};

// The colours in force at the start of a line of the capture.
struct Pen {
    std::string foreground;
    std::string background;
};

// The cells of one captured line. tmux leaves out colours that the line before
// has already set, so the pen carries over from line to line.
std::vector<PaneCell> cellsOf(const std::string& line, Pen& pen) {
    std::vector<PaneCell> cells;
    std::string& fg = pen.foreground;
    std::string& bg = pen.background;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            std::size_t end = line.find_first_of("ABCDEFGHJKSTfmhlnsu", i + 2);
            if (end == std::string::npos) break;
            if (line[end] == 'm') {
                std::vector<std::string> p;
                std::stringstream params(line.substr(i + 2, end - i - 2));
                for (std::string item; std::getline(params, item, ';');) p.push_back(item);
                if (p.empty()) p.push_back("0");
                for (std::size_t k = 0; k < p.size(); ++k) {
                    int n = p[k].empty() ? 0 : std::stoi(p[k]);
                    auto extended = [&](std::string& target) {
                        std::size_t count = k + 1 < p.size() && p[k + 1] == "2" ? 4 : 2;
                        target.clear();
                        for (std::size_t j = 1; j <= count && k + j < p.size(); ++j)
                            target += (j > 1 ? ";" : "") + p[k + j];
                        k += count;
                    };
                    if (n == 0)
                        fg.clear(), bg.clear();
                    else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97))
                        fg = p[k];
                    else if (n == 39)
                        fg.clear();
                    else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107))
                        bg = p[k];
                    else if (n == 49)
                        bg.clear();
                    else if (n == 38)
                        extended(fg);
                    else if (n == 48)
                        extended(bg);
                }
            }
            i = end + 1;
            continue;
        }
        std::size_t length = 1;
        auto lead = static_cast<unsigned char>(line[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        cells.push_back({line.substr(i, length), fg, bg});
        i += length;
    }
    return cells;
}

std::string plainText(const std::vector<PaneCell>& cells) {
    std::string out;
    for (const PaneCell& c : cells) out += c.text;
    return out;
}

constexpr const char* Red = "2;255;0;0";
constexpr const char* Red256 = "5;196";
constexpr const char* UpperHalf = "\xE2\x96\x80";

bool cellIs(const PaneCell& c, const std::string& colour) {
    return c.background == colour || (c.foreground == colour && c.text == UpperHalf);
}
bool cellIsRed(const PaneCell& c) { return cellIs(c, Red); }

// A 320 x 200 picture: palette index 0 on the left half, 100 on the right.
// Without "/c", 0 is a final level and 100 is the one value asked about.
std::vector<std::uint8_t> halfAndHalfPicture() {
    return pixmar::tools::encodeBmp(pixmar::tools::makePicture(
        320, 200,
        [](std::int32_t x, std::int32_t) { return static_cast<std::uint8_t>(x < 160 ? 0 : 100); }));
}

class TerminalRun {
public:
    // Runs `program` with `arguments` in a new pane. With holdStart, the
    // script waits for start() before it runs the program, so that keys can
    // be typed ahead.
    TerminalRun(const std::string& program, const std::vector<std::string>& arguments,
                bool holdStart = false) {
        static int counter = 0;
        socket_ = "pixmar-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        char dirTemplate[] = "/tmp/pixmar-terminal-XXXXXX";
        dir = ::mkdtemp(dirTemplate);
        std::string command = "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " + quoted(program);
        for (const std::string& a : arguments) command += " " + quoted(a);
        std::ofstream script(dir / "run.sh");
        script << "trap : INT TSTP\n"
               << "ulimit -c 0\n"
               << "cd " << quoted(dir.string()) << "\n"
               << "while [ ! -e go ]; do sleep 0.01; done\n"
               << "stty -g > stty-before\n"
               << command << "\n"
               << "echo $? > status\n"
               << "stty -g > stty-after\n"
               << "touch done\n"
               << "exec sleep 600\n";
        script.close();
        if (!holdStart) start();
        tmux("new-session -d -s S -x " + std::to_string(PaneColumns) + " -y " +
             std::to_string(PaneRows) + " " + quoted("sh " + quoted((dir / "run.sh").string())) +
             " \\; set-option -s escape-time 0");
    }
    ~TerminalRun() {
        tmux("kill-server");
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    void start() { std::ofstream(dir / "go").put('\n'); }

    std::string tmux(const std::string& arguments) const {
        // No display: a program started from a desktop session would open a window instead.
        return shell("env -u TMUX -u DISPLAY -u WAYLAND_DISPLAY tmux -L " + socket_ +
                     " -f /dev/null " + arguments + " 2>/dev/null");
    }
    void sendKeys(const std::string& keys) const { tmux("send-keys -t S " + keys); }
    std::string display(const std::string& format) const {
        std::string out = tmux("display-message -p -t S " + quoted(format));
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The pane's rows, each as wide as the pane: tmux leaves out the blanks
    // in the default colours at the end of a row.
    std::vector<std::vector<PaneCell>> capture() const {
        std::vector<std::vector<PaneCell>> rows;
        std::stringstream lines(tmux("capture-pane -t S -p -e -N"));
        std::size_t width = std::stoul("0" + display("#{pane_width}"));
        Pen pen;
        for (std::string line; std::getline(lines, line);) {
            rows.push_back(cellsOf(line, pen));
            if (rows.back().size() < width) rows.back().resize(width, PaneCell{" ", "", ""});
        }
        return rows;
    }
    bool showsRed(const std::string& red = Red) const {
        for (const auto& row : capture())
            for (const PaneCell& c : row)
                if (cellIs(c, red)) return true;
        return false;
    }

    // Polls until `condition` holds; false when it does not within Patience.
    static bool waitUntil(const std::function<bool()>& condition) {
        auto deadline = std::chrono::steady_clock::now() + Patience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    bool waitForEnd() const {
        return waitUntil([this] { return fs::exists(dir / "done"); });
    }
    std::string programPid() const {
        waitUntil([this] { return !readFile(dir / "pid").empty(); });
        std::string pid = readFile(dir / "pid");
        while (!pid.empty() && pid.back() == '\n') pid.pop_back();
        return pid;
    }
    int status() const { return std::stoi(readFile(dir / "status")); }
    void expectTerminalGivenBack() const {
        EXPECT_FALSE(readFile(dir / "stty-before").empty());
        EXPECT_EQ(readFile(dir / "stty-after"), readFile(dir / "stty-before"));
        EXPECT_EQ(display("#{alternate_on}"), "0");
        EXPECT_EQ(display("#{cursor_flag}"), "1");
    }
    void writePicture(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Starts the conversion of the half-and-half picture "photo" and waits
    // until the value asked about shows in `red`.
    bool startAndWaitForQuestion(const std::string& red = Red) {
        writePicture("photo.bmp", halfAndHalfPicture());
        start();
        return waitUntil([&] { return showsRed(red); });
    }
    // Answers, and expects the run to end normally with the terminal given back.
    void answerAndExpectNormalEnd(const std::string& keys) const {
        sendKeys(keys);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(status(), 0);
        expectTerminalGivenBack();
    }

    fs::path dir;

private:
    std::string socket_;
};

// Runs a conversion of the half-and-half picture, answers the question with
// `keys` once the value shows in red, and gives the file written.
std::string convertAnswering(const std::string& keys) {
    TerminalRun run(PIXMAR_PROGRAM, {"photo"}, true);
    EXPECT_TRUE(run.startAndWaitForQuestion());
    run.answerAndExpectNormalEnd(keys);
    return readFile(run.dir / "photo.gfx");
}

TEST(TerminalSessionTest, TheBannerIsLightGreenOnRowsZeroToFour) {
    TerminalRun run(PIXMAR_PROGRAM, {});
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.status(), 0);
    run.expectTerminalGivenBack();
    auto rows = run.capture();
    ASSERT_GE(rows.size(), 8u);
    for (int r = 0; r < 5; ++r) {
        const auto& row = rows[static_cast<std::size_t>(r)];
        // Two blanks, then the frame: dark shade (U+2593) in light green (PC 10).
        ASSERT_GE(row.size(), 72u) << r;
        EXPECT_EQ(row[2].text, "\xE2\x96\x93") << r;
        for (std::size_t c = 2; c < 72; ++c) EXPECT_EQ(row[c].foreground, "92") << r << ", " << c;
    }
    EXPECT_NE(plainText(rows[1]).find(" Pixmar v1.0  -  Conversion PC BMP => HP48 GROB "),
              std::string::npos);
    for (std::size_t r = 5; r < rows.size(); ++r)
        EXPECT_EQ(plainText(rows[r]).find_first_not_of(' '), std::string::npos) << r;
}

TEST(TerminalSessionTest, AConversionShowsThePageAsksInRedAndWritesTheFile) {
    TerminalRun run(PIXMAR_PROGRAM, {"photo"}, true);
    ASSERT_TRUE(run.startAndWaitForQuestion());
    EXPECT_EQ(run.display("#{alternate_on}"), "1");
    EXPECT_EQ(run.display("#{cursor_flag}"), "0");

    // At 120 x 40 the picture is 120 cells wide, 38 rows high (120 * 5 / 16,
    // each half block square in cells of 1 x 2), on rows 0 to 37; page column
    // 160 starts picture column 60: black up to cell 59, red from 60.
    auto rows = run.capture();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(PaneRows));
    for (std::size_t r : {0u, 20u, 37u}) {
        const auto& row = rows[r];
        ASSERT_EQ(row.size(), static_cast<std::size_t>(PaneColumns)) << r;
        EXPECT_EQ(row[0].background, "2;0;0;0") << r;
        EXPECT_EQ(row[59].background, "2;0;0;0") << r;
        EXPECT_TRUE(cellIsRed(row[60])) << r;
        EXPECT_TRUE(cellIsRed(row[119])) << r;
    }
    EXPECT_EQ(rows[38][0].background, "");  // the row above the question's is left free
    EXPECT_NE(plainText(rows.back()).find("Valeur 100 (en rouge) : 1 = blanc"), std::string::npos)
        << plainText(rows.back());

    run.answerAndExpectNormalEnd("1");
    EXPECT_EQ(readFile(run.dir / "photo.gfx").rfind("%%HP: T(3)A(D)F(.);", 0), 0u);
    // The closing message, in white (PC 15), on the normal screen.
    rows = run.capture();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(
        plainText(rows[0]).rfind("Pour les questions,envois de pognon,vous pouvez me contacter", 0),
        0u);
    EXPECT_EQ(rows[0][0].foreground, "97");
}

TEST(TerminalSessionTest, TheSummaryFollowsTheClosingScreenWhenStandardErrorIsTheTerminal) {
    const std::string summary =
        "pixmar : \u00AB photo.gfx \u00BB \u00E9crit : GROB 154 \u00D7 99, 2 plans, 7953 octets ; "
        "image \u00AB photo.gfx.png \u00BB.";
    {
        TerminalRun run(PIXMAR_PROGRAM, {"photo", "/v"}, true);
        ASSERT_TRUE(run.startAndWaitForQuestion());
        run.answerAndExpectNormalEnd("1");
        auto rows = run.capture();
        ASSERT_GE(rows.size(), 6u);
        EXPECT_EQ(plainText(rows[0]).rfind("Pour les questions", 0), 0u);
        // The closing screen leaves the cursor on row 5: the line comes there.
        EXPECT_EQ(plainText(rows[5]).rfind(summary, 0), 0u) << plainText(rows[5]);
        EXPECT_TRUE(fs::exists(run.dir / "photo.gfx.png"));
    }
    {
        // Standard error sent to a file: the run is the same, and says nothing more.
        TerminalRun run("sh", {"-c", "exec \"$0\" photo /v 2>err", PIXMAR_PROGRAM}, true);
        ASSERT_TRUE(run.startAndWaitForQuestion());
        run.answerAndExpectNormalEnd("1");
        EXPECT_EQ(readFile(run.dir / "err"), "");
        for (const auto& row : run.capture())
            EXPECT_EQ(plainText(row).find("\u00E9crit"), std::string::npos) << plainText(row);
        EXPECT_EQ(fs::file_size(run.dir / "photo.gfx"), 7953u);
    }
    {
        // Input from a file: the run is headless, and says it all the same.
        TerminalRun run("sh", {"-c", "exec \"$0\" photo /c /a /v </dev/null >out", PIXMAR_PROGRAM},
                        true);
        run.writePicture("photo.bmp", halfAndHalfPicture());
        run.start();
        ASSERT_TRUE(run.waitForEnd());
        EXPECT_EQ(run.status(), 0);
        EXPECT_EQ(readFile(run.dir / "out").rfind("Pour les questions", 0), 0u);
        auto rows = run.capture();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(plainText(rows[0]).rfind(summary, 0), 0u) << plainText(rows[0]);
    }
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// True when the last rows of the pane show exactly `lines`.
bool lastRowsShow(const TerminalRun& run, const std::vector<std::string>& lines) {
    auto rows = run.capture();
    if (rows.size() < lines.size() + 1) return false;
    const std::size_t first = rows.size() - lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (trimmed(plainText(rows[first + i])) != lines[i]) return false;
    // The row above holds no question text.
    return trimmed(plainText(rows[first - 1])).find("Valeur") == std::string::npos;
}

TEST(TerminalSessionTest, TheQuestionKeepsEveryKeyInViewAtEveryWidth) {
    struct Case {
        int columns, rows;
        std::vector<std::string> lines;
    } cases[] = {
        {40,
         24,
         {"Valeur 100 : 1 = blanc, 2 = gris clair,",
          "3 = gris fonc\u00E9, 4 = noir \u2014 encore 1"}},
        {80,
         24,
         {"Valeur 100 en rouge : 1 blanc, 2 gris clair, 3 gris fonc\u00E9, 4 noir \u2014 encore "
          "1"}},
        {120,
         40,
         {"Valeur 100 (en rouge) : 1 = blanc, 2 = gris clair, 3 = gris fonc\u00E9, 4 = noir "
          "\u2014 encore 1"}},
    };
    for (const Case& c : cases) {
        TerminalRun run(PIXMAR_PROGRAM, {"photo"}, true);
        run.tmux("resize-window -t S -x " + std::to_string(c.columns) + " -y " +
                 std::to_string(c.rows));
        ASSERT_TRUE(run.startAndWaitForQuestion()) << c.columns;
        EXPECT_TRUE(TerminalRun::waitUntil([&] { return lastRowsShow(run, c.lines); }))
            << c.columns << ": " << plainText(run.capture().back());
        run.answerAndExpectNormalEnd("4");
        EXPECT_TRUE(fs::exists(run.dir / "photo.gfx")) << c.columns;
    }

    // Narrowed while it waits: worded again for the new width.
    TerminalRun run(PIXMAR_PROGRAM, {"photo"}, true);
    ASSERT_TRUE(run.startAndWaitForQuestion());
    ASSERT_TRUE(TerminalRun::waitUntil([&] { return lastRowsShow(run, cases[2].lines); }));
    run.tmux("resize-window -t S -x 40 -y 24");
    EXPECT_TRUE(TerminalRun::waitUntil([&] { return lastRowsShow(run, cases[0].lines); }));
    run.answerAndExpectNormalEnd("1");
}

// The question row counts the values left, from the page: 100 and 150, then
// 150 alone, and none once the run goes on to the output.
TEST(TerminalSessionTest, TheQuestionRowCountsTheValuesLeft) {
    TerminalRun run(PIXMAR_PROGRAM, {"photo"}, true);
    run.writePicture("photo.bmp", pixmar::tools::encodeBmp(pixmar::tools::makePicture(
                                      320, 200, [](std::int32_t x, std::int32_t) -> std::uint8_t {
                                          return x < 100 ? 100 : x < 200 ? 150 : 0;
                                      })));
    run.start();
    auto lastRow = [&] { return trimmed(plainText(run.capture().back())); };
    auto asks = [&](const std::string& value, const std::string& count) {
        return TerminalRun::waitUntil([&] {
            const std::string row = lastRow();
            return row.starts_with("Valeur " + value + " ") &&
                   row.ends_with(" \u2014 encore " + count);
        });
    };
    EXPECT_TRUE(asks("100", "2")) << lastRow();
    run.sendKeys("1");
    EXPECT_TRUE(asks("150", "1")) << lastRow();
    run.answerAndExpectNormalEnd("4");
    EXPECT_TRUE(fs::exists(run.dir / "photo.gfx"));
}

// A batch in the terminal: Escape at the first picture's question goes on to
// the second, a refused one is told, and the last line counts them.
TEST(TerminalSessionTest, ABatchGoesOnAfterEscapeAndEndsWithItsCount) {
    TerminalRun run(PIXMAR_PROGRAM, {"photo.bmp", "cut.bmp", "other.bmp"}, true);
    run.writePicture("other.bmp", pixmar::tools::encodeBmp(pixmar::tools::makePicture(
                                      320, 200, [](std::int32_t x, std::int32_t) {
                                          return static_cast<std::uint8_t>(x < 160 ? 0 : 150);
                                      })));
    run.writePicture("cut.bmp", {'B', 'M', 1});
    ASSERT_TRUE(run.startAndWaitForQuestion());
    run.sendKeys("-H 1b");
    // The second picture's question, after the first ended by Escape.
    ASSERT_TRUE(TerminalRun::waitUntil(
        [&] { return plainText(run.capture().back()).starts_with("Valeur 150 "); }));
    run.sendKeys("1");
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.status(), 1);
    run.expectTerminalGivenBack();
    EXPECT_FALSE(fs::exists(run.dir / "photo.gfx"));
    EXPECT_TRUE(fs::exists(run.dir / "other.gfx"));
    std::string screen;
    for (const auto& row : run.capture()) screen += trimmed(plainText(row)) + "\n";
    EXPECT_NE(screen.find("cut.bmp"), std::string::npos) << screen;
    EXPECT_NE(screen.find("pixmar : 3 images : 1 \u00E9crite, 1 en \u00E9chec, 1 arr\u00EAt\u00E9e "
                          "par \u00C9chap.\n"),
              std::string::npos)
        << screen;
}

TEST(TerminalSessionTest, AltNAnswersLikeOne) {
    std::string one = convertAnswering("1");
    std::string altN = convertAnswering("M-n");
    std::string four = convertAnswering("4");
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(altN, one);
    // The answer is what makes the file: 4 (black) gives another.
    EXPECT_NE(four, one);
}

TEST(TerminalSessionTest, AnErrorIsShownOnTheNormalScreen) {
    TerminalRun run(PIXMAR_PROGRAM, {"absente"});
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.status(), 1);
    run.expectTerminalGivenBack();
    EXPECT_EQ(plainText(run.capture().at(0)).rfind("pixmar : Impossible d'ouvrir l'image", 0), 0u);
}

TEST(TerminalSessionTest, EscapeDuringTheScanEndsWithoutAFile) {
    TerminalRun run(PIXMAR_PROGRAM, {"photo", "/c", "/a"}, true);
    run.writePicture("photo.bmp", halfAndHalfPicture());
    // Escape pressed twice before the program starts: the terminal keeps the
    // keys (and echoes them as ^[^[), and the scan's first poll takes them.
    run.sendKeys("-H 1b 1b");
    ASSERT_TRUE(
        TerminalRun::waitUntil([&] { return plainText(run.capture().at(0)).find("^[^[") == 0; }));
    run.start();
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.status(), 0);
    run.expectTerminalGivenBack();
    EXPECT_FALSE(fs::exists(run.dir / "photo.gfx"));
    EXPECT_NE(plainText(run.capture().at(0)).find("Pour les questions"), std::string::npos);
}

TEST(TerminalSessionTest, EscapeAtTheQuestionEndsWithoutAFile) {
    TerminalRun run(PIXMAR_PROGRAM, {"photo"}, true);
    ASSERT_TRUE(run.startAndWaitForQuestion());
    run.sendKeys("-H 1b");
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.status(), 0);
    run.expectTerminalGivenBack();
    EXPECT_FALSE(fs::exists(run.dir / "photo.gfx"));
    EXPECT_EQ(plainText(run.capture().at(0)).rfind("Pour les questions", 0), 0u);
}

TEST(TerminalSessionTest, SignalsThatEndTheRunGiveTheTerminalBack) {
    struct Case {
        std::string what;
        std::function<void(const TerminalRun&)> end;
        int status;  // 128 + the signal number
    } cases[] = {
        {"Ctrl+C", [](const TerminalRun& run) { run.sendKeys("C-c"); }, 130},
        {"SIGTERM", [](const TerminalRun& run) { shell("kill -TERM " + run.programPid()); }, 143},
        {"SIGHUP", [](const TerminalRun& run) { shell("kill -HUP " + run.programPid()); }, 129},
        {"a crash (SIGSEGV)",
         [](const TerminalRun& run) { shell("kill -SEGV " + run.programPid()); }, 139},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Every other signal whose default action ends the process.
    for (const auto& [name, number] :
         std::vector<std::pair<std::string, int>>{{"QUIT", SIGQUIT},
                                                  {"PIPE", SIGPIPE},
                                                  {"USR1", SIGUSR1},
                                                  {"USR2", SIGUSR2},
                                                  {"ALRM", SIGALRM},
                                                  {"VTALRM", SIGVTALRM},
                                                  {"PROF", SIGPROF},
                                                  {"XCPU", SIGXCPU}})
        all.push_back(
            {"SIG" + name,
             [name](const TerminalRun& run) { shell("kill -" + name + " " + run.programPid()); },
             128 + number});
    for (const Case& c : all) {
        TerminalRun run(PIXMAR_PROGRAM, {"photo"}, true);
        ASSERT_TRUE(run.startAndWaitForQuestion()) << c.what;
        c.end(run);
        ASSERT_TRUE(run.waitForEnd()) << c.what;
        EXPECT_EQ(run.status(), c.status) << c.what;
        run.expectTerminalGivenBack();
        EXPECT_FALSE(fs::exists(run.dir / "photo.gfx")) << c.what;
    }
}

TEST(TerminalSessionTest, ATerminalThatDoesNotReportColoursBackGets256) {
    // Without the variables that tell of 24-bit colours, the program asks the
    // terminal; tmux answers the device attributes but not the colour, and its
    // replies must not be taken for keys.
    TerminalRun run("env", {"-u", "TMUX", "-u", "COLORTERM", PIXMAR_PROGRAM, "photo"}, true);
    ASSERT_TRUE(run.startAndWaitForQuestion(Red256));
    EXPECT_FALSE(run.showsRed(Red));
    run.answerAndExpectNormalEnd("1");
    EXPECT_TRUE(fs::exists(run.dir / "photo.gfx"));
}

TEST(TerminalSessionTest, CtrlZGivesTheTerminalBackAndThePageReturnsOnResume) {
    TerminalRun run(PIXMAR_PROGRAM, {"photo"}, true);
    ASSERT_TRUE(run.startAndWaitForQuestion());
    run.sendKeys("C-z");
    ASSERT_TRUE(TerminalRun::waitUntil([&] { return run.display("#{alternate_on}") == "0"; }));
    EXPECT_EQ(run.display("#{cursor_flag}"), "1");
    shell("kill -CONT " + run.programPid());
    ASSERT_TRUE(TerminalRun::waitUntil(
        [&] { return run.display("#{alternate_on}") == "1" && run.showsRed(); }));
    run.answerAndExpectNormalEnd("1");
    EXPECT_TRUE(fs::exists(run.dir / "photo.gfx"));
}

TEST(TerminalSessionTest, AResizeFitsThePictureAgain) {
    TerminalRun run(PIXMAR_PROGRAM, {"photo"}, true);
    ASSERT_TRUE(run.startAndWaitForQuestion());
    run.tmux("resize-window -t S -x 70 -y 20");
    // 70 x 20: 19 rows free, 60 cells wide (19 * 16 / 5) from column 5, 19
    // rows high (60 * 5 / 16, cells of 1 x 2); black up to cell 34, red from 35 to 64.
    auto fitted = [&] {
        auto rows = run.capture();
        if (rows.size() != 20 || rows[10].size() != 70) return false;
        const auto& row = rows[10];
        return row[4].background.empty() && row[5].background == "2;0;0;0" &&
               row[34].background == "2;0;0;0" && cellIsRed(row[35]) && cellIsRed(row[64]) &&
               row[65].background.empty();
    };
    EXPECT_TRUE(TerminalRun::waitUntil(fitted));
    run.answerAndExpectNormalEnd("1");
}

}  // namespace
