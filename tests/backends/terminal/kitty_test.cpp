// The page in the kitty graphics protocol, read back by a decoder of the
// test's own: the commands parsed, the chunks put together, the base64 decoded,
// the zlib stream inflated by zlib, and every pixel compared with the page's
// palette colour at its scale; the renderer's frames laid on a screen of
// images as a terminal would; the images deleted when the terminal is given
// back; and the program on a pseudo-terminal that answers as kitty does, as a
// sixel terminal does, or too late.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BmpWriter.h"
#include "backends/terminal/KittyImage.h"
#include "backends/terminal/PixelRenderer.h"
#include "backends/terminal/TerminalRestore.h"
#include "support/PatternedCanvas.h"

namespace {

using pixmar::platform::Canvas;
using pixmar::platform::KittyEncoder;
using pixmar::platform::PixelProtocol;
using pixmar::platform::PixelRenderer;
using pixmar::platform::scale6To8;

std::optional<std::vector<std::uint8_t>> decodeBase64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
            } else if (pad > 0 || (v[k] = value(c)) < 0) {
                return std::nullopt;
            }
        }
        const std::uint32_t n =
            static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        bytes.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) bytes.push_back(static_cast<std::uint8_t>(n >> 8 & 255));
        if (pad < 1) bytes.push_back(static_cast<std::uint8_t>(n & 255));
    }
    return bytes;
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// What a terminal of the kitty protocol would make of a stream of bytes: the
// images shown, by number, each with the cell of its top left corner (from
// CSI row ; column H before it); other bytes are passed over.
struct Screen {
    struct Shown {
        int row = 0, column = 0;
        Image image;
        std::size_t base64Characters = 0;
    };
    std::map<std::uint32_t, Shown> images;
    int deletesOfAll = 0;
    std::string error;

    void feed(const std::string& s) {
        int row = 0, column = 0;
        std::map<std::string, std::string> keys;  // of the image under way
        std::string payload;
        bool inImage = false;
        for (std::size_t i = 0; i < s.size() && error.empty();) {
            if (s.compare(i, 2, "\x1b[") == 0) {
                std::size_t end = i + 2;
                while (end < s.size() && (s[end] < 0x40 || s[end] > 0x7e)) ++end;
                if (end < s.size() && s[end] == 'H') {
                    const std::string p = s.substr(i + 2, end - i - 2);
                    const auto semi = p.find(';');
                    if (semi != std::string::npos) {
                        row = std::atoi(p.substr(0, semi).c_str()) - 1;
                        column = std::atoi(p.substr(semi + 1).c_str()) - 1;
                    }
                }
                i = end + 1;
                continue;
            }
            if (s.compare(i, 3, "\x1b_G") != 0) {
                if (s.compare(i, 2, "\x1b_") == 0) error = "an APC that is not G";
                ++i;
                continue;
            }
            const std::size_t end = s.find("\x1b\\", i);
            if (end == std::string::npos) return void(error = "an unended command");
            const std::string body = s.substr(i + 3, end - i - 3);
            i = end + 2;
            const auto semi = body.find(';');
            std::map<std::string, std::string> command;
            const std::string control = body.substr(0, semi);
            for (std::size_t at = 0; at < control.size();) {
                std::size_t comma = control.find(',', at);
                if (comma == std::string::npos) comma = control.size();
                const std::string pair = control.substr(at, comma - at);
                const auto eq = pair.find('=');
                if (eq == std::string::npos) return void(error = "a key without a value");
                command[pair.substr(0, eq)] = pair.substr(eq + 1);
                at = comma + 1;
            }
            const std::string data = semi == std::string::npos ? "" : body.substr(semi + 1);
            if (data.size() > pixmar::platform::KittyChunkBytes)
                return void(error = "a chunk of more than 4096 characters");
            if (!inImage) {
                if (command["a"] == "d") {
                    if (command["q"] != "2") return void(error = "a delete that asks for a reply");
                    if (command["d"] == "A") {
                        ++deletesOfAll;
                        images.clear();
                    } else if (command["d"] == "I") {
                        images.erase(static_cast<std::uint32_t>(std::stoul(command["i"])));
                    } else {
                        return void(error = "a delete of another kind");
                    }
                    continue;
                }
                if (command["a"] != "T" || command["f"] != "24" || command["o"] != "z" ||
                    command["C"] != "1" || command["q"] != "2" || command["i"].empty())
                    return void(error = "not a transmission to show: " + control);
                keys = command;
                payload.clear();
                inImage = true;
            } else if (command.size() != 1 || command.count("m") == 0) {
                return void(error = "a later chunk with more than m: " + control);
            }
            payload += data;
            if (command["m"] == "1") {
                if (data.size() % 4 != 0) return void(error = "a chunk not a multiple of 4");
                continue;
            }
            if (command["m"] != "0") return void(error = "m is neither 0 nor 1");
            inImage = false;
            auto packed = decodeBase64(payload);
            if (!packed) return void(error = "bad base64");
            Shown shown{
                row, column, {std::stoi(keys["s"]), std::stoi(keys["v"]), {}}, payload.size()};
            // One byte more than s x v x 3 of room: a stream that holds more
            // is told by the length that comes back.
            const std::size_t expected = static_cast<std::size_t>(shown.image.width) *
                                         static_cast<std::size_t>(shown.image.height) * 3;
            shown.image.rgb.resize(expected + 1);
            auto length = static_cast<uLongf>(shown.image.rgb.size());
            if (::uncompress(shown.image.rgb.data(), &length, packed->data(),
                             static_cast<uLong>(packed->size())) != Z_OK)
                return void(error = "not a zlib stream");
            if (length != expected) return void(error = "the pixels are not s x v");
            shown.image.rgb.resize(length);
            images[static_cast<std::uint32_t>(std::stoul(keys["i"]))] = std::move(shown);
        }
        if (inImage && error.empty()) error = "an image without its last chunk";
    }
};

using pixmar::testing::patternedCanvas;

// The screen pixels of `image` that differ from the page at `scale`, its
// first row being screen row `top`.
std::size_t wrongPixels(const Image& image, const Canvas& canvas, int scale, int top) {
    std::size_t wrong = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto c = canvas.colourAt(x / scale, (top + y) / scale);
            const std::uint8_t* p =
                image.rgb.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
            if (p[0] != scale6To8(c.red) || p[1] != scale6To8(c.green) || p[2] != scale6To8(c.blue))
                ++wrong;
        }
    return wrong;
}

TEST(KittyImage, DecodesToThePageAtItsScaleInItsExactColours) {
    const auto canvas = patternedCanvas();
    KittyEncoder encoder;
    // One chunk (320 x 1 x 3 = 960 bytes), a chunk boundary inside a row,
    // whole pages, a range that ends at the page's foot.
    struct Case {
        int scale, top, bottom;
    } cases[] = {{1, 0, 1},    {1, 0, 200}, {2, 0, 400},   {3, 0, 600},
                 {2, 96, 132}, {3, 18, 23}, {4, 792, 800}, {1, 4, 5}};
    bool manyChunks = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.top));
        std::string out;
        encoder.encode(*canvas, c.scale, c.top, c.bottom, 7, out);
        Screen screen;
        screen.feed(out);
        ASSERT_EQ(screen.error, "");
        ASSERT_EQ(screen.images.count(7), 1u);
        const Image& image = screen.images[7].image;
        EXPECT_EQ(image.width, 320 * c.scale);
        EXPECT_EQ(image.height, c.bottom - c.top);
        EXPECT_EQ(wrongPixels(image, *canvas, c.scale, c.top), 0u);
        // A command for every 4096 characters of base64.
        const std::size_t characters = screen.images[7].base64Characters;
        std::size_t commands = 0;
        for (std::size_t at = out.find("\x1b_G"); at != std::string::npos;
             at = out.find("\x1b_G", at + 1))
            ++commands;
        EXPECT_EQ(commands, (characters + 4095) / 4096);
        manyChunks = manyChunks || commands > 2;
    }
    EXPECT_TRUE(manyChunks) << "no image of several chunks among the cases";
}

TEST(KittyImage, AnEmptyRangeSendsNothing) {
    const auto canvas = patternedCanvas();
    KittyEncoder encoder;
    std::string out;
    encoder.encode(*canvas, 2, 100, 100, 1, out);
    encoder.encode(*canvas, 2, 500, 900, 1, out);  // below the page
    EXPECT_EQ(out, "");
}

// The renderer's frames laid one after another on one screen: it always shows
// the page of the last frame, one image per row of cells.
TEST(KittyRenderer, TheScreenShowsThePageAfterEveryChangeWithOnlyTheChangedRowsSent) {
    auto canvas = patternedCanvas();
    PixelRenderer renderer(PixelProtocol::Kitty, 8, 16);
    renderer.resize(120, 40);  // 960 x 608 pixels above the question: scale 3
    const auto& layout = renderer.layout();
    ASSERT_EQ(layout.scale, 3);
    ASSERT_EQ(layout.cellRows, 38);  // 600 / 16, rounded up
    Screen screen;
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(screen.error, "");
        ASSERT_EQ(screen.images.size(), static_cast<std::size_t>(layout.cellRows));
        for (const auto& [id, shown] : screen.images) {
            const int cellRow = static_cast<int>(id) - 1;
            EXPECT_EQ(shown.row, layout.row + cellRow);
            EXPECT_EQ(shown.column, layout.column);
            EXPECT_EQ(shown.image.width, 960);
            EXPECT_EQ(shown.image.height, cellRow < 37 ? 16 : 600 - 37 * 16);
            EXPECT_EQ(wrongPixels(shown.image, *canvas, 3, cellRow * 16), 0u) << cellRow;
        }
    };
    std::string out;
    renderer.render(*canvas, out);
    screen.feed(out);
    EXPECT_EQ(screen.deletesOfAll, 1);
    check("first frame");

    out.clear();
    renderer.render(*canvas, out);
    EXPECT_EQ(out, "") << "an unchanged page sends nothing";

    // Page row 70 is screen rows 210 to 212: cell row 13 alone.
    canvas->putPixel(5, 70, 3);
    out.clear();
    renderer.render(*canvas, out);
    EXPECT_EQ(out.find("a=T"), out.rfind("a=T")) << "one image sent again";
    EXPECT_NE(out.find("\x1b_Ga=d,d=I,i=14,q=2\x1b\\"), std::string::npos);
    EXPECT_NE(out.find("a=T"), std::string::npos);
    screen.feed(out);
    check("one pixel changed");

    // Page row 16 is screen rows 48 to 50, across cell rows 3 and 4;
    // palette entry 254 is in rows 120 and below.
    canvas->putPixel(300, 16, 9);
    canvas->palette[254] = {1, 2, 3};
    out.clear();
    renderer.render(*canvas, out);
    screen.feed(out);
    check("a pixel across two rows of cells and a colour changed");
    EXPECT_EQ(screen.deletesOfAll, 1);

    // A resize sends every row again, after deleting all.
    renderer.resize(100, 30);
    out.clear();
    renderer.render(*canvas, out);
    screen = Screen{};
    screen.feed(out);
    EXPECT_EQ(screen.deletesOfAll, 1);
    ASSERT_EQ(layout.scale, 2);
    ASSERT_EQ(screen.error, "");
    EXPECT_EQ(screen.images.size(), static_cast<std::size_t>(layout.cellRows));
    for (const auto& [id, shown] : screen.images)
        EXPECT_EQ(wrongPixels(shown.image, *canvas, 2, (static_cast<int>(id) - 1) * 16), 0u);
}

// Giving the terminal back deletes the images where they were shown, before
// the normal screen comes back, and says nothing of them where they were not.
TEST(KittyRestore, TheImagesAreDeletedWhenTheTerminalIsGivenBack) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        {
            pixmar::platform::TerminalRestore restore(slave, slave);
            restore.takeForGraphics();
            if (shown) restore.showsKittyImages();
            restore.giveBack();
        }
        std::string out;
        char buffer[512];
        pollfd in{master, POLLIN, 0};
        while (::poll(&in, 1, 200) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(slave);
        ::close(master);
        const auto deleted = out.find("\x1b_Ga=d,d=A,q=2\x1b\\");
        const auto normal = out.rfind("\x1b[?1049l");
        ASSERT_NE(normal, std::string::npos);
        if (shown) {
            ASSERT_NE(deleted, std::string::npos);
            EXPECT_LT(deleted, normal);
        } else {
            EXPECT_EQ(out.find("\x1b_"), std::string::npos);
        }
    }
}

// The program on a pseudo-terminal of 120 x 40 cells of 8 x 16 pixels whose
// other side answers the queries as told, `delay` after they were asked. With
// a `shell` command, the program is started by /bin/sh running it, its path
// as $0.
class AnsweringTerminal {
public:
    AnsweringTerminal(const std::string& directory, bool kitty, bool sixel,
                      std::chrono::milliseconds delay = {}, const char* shell = nullptr)
        : kitty_(kitty), sixel_(sixel), delay_(delay) {
        winsize size{40, 120, 960, 640};
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (::chdir(directory.c_str()) != 0) ::_exit(126);
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("COLORTERM", "truecolor", 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("TMUX");
            if (shell != nullptr)
                ::execl("/bin/sh", "sh", "-c", shell, PIXMAR_PROGRAM, static_cast<char*>(nullptr));
            else
                ::execl(PIXMAR_PROGRAM, PIXMAR_PROGRAM, "photo", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~AnsweringTerminal() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    // Reads, and answers, until `seen` is in the output from `from` on, or the
    // time is up.
    bool readUntil(const std::string& seen, std::size_t from = 0,
                   std::chrono::seconds patience = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (output_.find(seen, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            answer();
            pollfd in{master_, POLLIN, 0};
            if (::poll(&in, 1, 20) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return false;
            output_.append(buffer, static_cast<std::size_t>(n));
            answer();
        }
        return true;
    }
    // Waits for the program, or the shell, to end of itself; its exit status.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        return status;
    }
    // Ends the program with SIGTERM; its exit status.
    int terminate() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        readUntil("\x1b[?1049l", 0, std::chrono::seconds(10));
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        return status;
    }
    const std::string& output() const { return output_; }
    // The terminal resized to `columns` x `rows` cells of 8 x 16 pixels.
    void resize(unsigned short columns, unsigned short rows) {
        winsize size{rows, columns, static_cast<unsigned short>(columns * 8),
                     static_cast<unsigned short>(rows * 16)};
        ::ioctl(master_, TIOCSWINSZ, &size);
    }

private:
    void answer() {
        if (!asked_ && output_.find("\x1b[c") != std::string::npos)
            asked_ = std::chrono::steady_clock::now();
        if (!asked_ || std::chrono::steady_clock::now() < *asked_ + delay_) return;
        std::string reply;
        if (kitty_ && !answeredKitty_ && output_.find("\x1b_Gi=31,") != std::string::npos) {
            answeredKitty_ = true;
            reply += "\x1b_Gi=31;OK\x1b\\";
        }
        if (!answeredAttributes_ && output_.find("\x1b[c") != std::string::npos) {
            answeredAttributes_ = true;
            reply += sixel_ ? "\x1b[?63;1;4c" : "\x1b[?62;22c";
        }
        if (!reply.empty()) [[maybe_unused]]
            auto n = ::write(master_, reply.data(), reply.size());
    }

    bool kitty_, sixel_;
    std::chrono::milliseconds delay_;
    std::optional<std::chrono::steady_clock::time_point> asked_;
    bool answeredKitty_ = false, answeredAttributes_ = false;
    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
    std::string output_;
};

class KittyTerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pixmar-kitty-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const auto picture = pixmar::tools::encodeBmp(
            pixmar::tools::makePicture(320, 200, [](std::int32_t x, std::int32_t y) {
                return static_cast<std::uint8_t>(x < 40 ? 0 : 2 + (x / 8 + y / 25) % 200);
            }));
        std::ofstream(dir_ / "photo.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(picture.data()),
                   static_cast<std::streamsize>(picture.size()));
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// A terminal that answers the kitty query gets the page in the kitty
// protocol, whatever it says of sixel; one that answers only the device
// attributes with sixel gets sixel. Either way, the page is taken away when
// the program ends by a signal.
TEST_F(KittyTerminalTest, TheProtocolIsTheOneTheTerminalAnswersFor) {
    struct Case {
        bool kitty, sixel;
        const char* shown;
        const char* notShown;
    } cases[] = {{true, true, "\x1b_Ga=T,f=24,", "\x1bP0;1;0q"},
                 {true, false, "\x1b_Ga=T,f=24,", "\x1bP0;1;0q"},
                 {false, true, "\x1bP0;1;0q", "\x1b_Ga=T"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kitty) + std::to_string(c.sixel));
        AnsweringTerminal terminal(dir_.string(), c.kitty, c.sixel);
        ASSERT_TRUE(terminal.readUntil(c.shown)) << terminal.output().substr(0, 400);
        // The first question, on the row under the page.
        ASSERT_TRUE(terminal.readUntil("\x1b[?2026l"));
        const std::string& out = terminal.output();
        const auto kittyQuery = out.find("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\");
        ASSERT_NE(kittyQuery, std::string::npos);
        EXPECT_LT(kittyQuery, out.find("\x1b[c")) << "asked before the device attributes";
        EXPECT_EQ(out.find(c.notShown), std::string::npos);
        const int status = terminal.terminate();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        const std::string& all = terminal.output();
        const auto deleted = all.rfind("\x1b_Ga=d,d=A,q=2\x1b\\");
        const auto normal = all.rfind("\x1b[?1049l");
        ASSERT_NE(normal, std::string::npos);
        if (c.kitty) {
            ASSERT_NE(deleted, std::string::npos);
            EXPECT_LT(all.rfind("\x1b_Ga=T"), deleted);
            EXPECT_LT(deleted, normal);
        } else {
            EXPECT_EQ(deleted, std::string::npos);
        }
    }
}

// Made too small for the page at scale 1, a kitty terminal gets half blocks,
// and kitty's images are deleted before them; made large again, the page in
// the kitty protocol again.
TEST_F(KittyTerminalTest, HalfBlocksInATerminalTooSmallTakeTheImagesAwayFirst) {
    AnsweringTerminal terminal(dir_.string(), true, false);
    // The frame that shows the first question, whole.
    ASSERT_TRUE(terminal.readUntil("\x1b_Ga=T,f=24,"));
    ASSERT_TRUE(terminal.readUntil("encore"));
    ASSERT_TRUE(terminal.readUntil("\x1b[?2026l", terminal.output().rfind("encore")));
    const std::size_t before = terminal.output().size();
    terminal.resize(30, 10);  // 240 x 128 pixels above the question
    // The half-block frame: cells coloured by their background.
    ASSERT_TRUE(terminal.readUntil("\x1b[?2026l", before));
    const std::string afterSmall = terminal.output().substr(before);
    const auto deleted = afterSmall.find("\x1b_Ga=d,d=A,q=2\x1b\\");
    ASSERT_NE(deleted, std::string::npos);
    EXPECT_LT(deleted, afterSmall.find("\x1b[2J"));
    EXPECT_NE(afterSmall.find("\x1b[48;2;"), std::string::npos) << "half blocks";
    EXPECT_EQ(afterSmall.find("a=T"), std::string::npos);
    const std::size_t small = terminal.output().size();
    terminal.resize(120, 40);
    EXPECT_TRUE(terminal.readUntil("\x1b_Ga=T,f=24,", small)) << "the kitty protocol again";
    terminal.terminate();
}

// A terminal that answers after the program has stopped waiting (kitty
// starting on a busy machine): half blocks first, then the page in the
// protocol the late replies name, the question still on the last row.
TEST_F(KittyTerminalTest, RepliesThatComeLateBringThePixelsWhenTheyCome) {
    struct Case {
        bool kitty, sixel;
        const char* shown;
    } cases[] = {{true, false, "\x1b_Ga=T,f=24,"}, {false, true, "\x1bP0;1;0q"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown + 1);
        AnsweringTerminal terminal(dir_.string(), c.kitty, c.sixel, std::chrono::milliseconds(600));
        ASSERT_TRUE(terminal.readUntil("\xE2\x96\x80")) << "half blocks while nothing is known";
        const std::size_t halfBlocks = terminal.output().find("\xE2\x96\x80");
        ASSERT_TRUE(terminal.readUntil(c.shown, halfBlocks));
        const std::size_t pixels = terminal.output().find(c.shown, halfBlocks);
        ASSERT_TRUE(terminal.readUntil("\x1b[?2026l", pixels));
        const std::string frame = terminal.output().substr(pixels);
        EXPECT_NE(frame.find("encore"), std::string::npos) << "the question under the pixels";
        EXPECT_EQ(frame.find("\xE2\x96\x80"), std::string::npos);
        terminal.terminate();
    }
}

// A run that ends before the terminal has answered (no question is left
// under "/e") gives the terminal back only once the replies are in: none of
// them is left for the shell, which would echo it at its prompt. The shell's
// part reads what waits in the terminal for half a second.
TEST_F(KittyTerminalTest, RepliesThatComeAfterTheRunAreNotLeftForTheShell) {
    AnsweringTerminal terminal(dir_.string(), true, true, std::chrono::milliseconds(400),
                               "\"$0\" photo /e; printf '\\nAfter:'; stty -icanon min 0 time 5; "
                               "od -An -c; printf 'End\\n'");
    ASSERT_TRUE(terminal.readUntil("End\r\n"));
    EXPECT_EQ(terminal.wait(), 0);
    const std::string& output = terminal.output();
    const std::size_t after = output.find("\nAfter:");
    ASSERT_NE(after, std::string::npos);
    ASSERT_NE(output.rfind("\x1b[?1049l", after), std::string::npos) << "the run's screen first";
    const std::string left = output.substr(after);
    EXPECT_EQ(left.find("Gi=31"), std::string::npos) << left;
    EXPECT_EQ(left.find("63;1;4"), std::string::npos) << left;
    EXPECT_EQ(left.find("033"), std::string::npos) << left;
}

}  // namespace
