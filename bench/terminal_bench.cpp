// Costs of the terminal back end, on a pseudo-terminal whose other side is
// read as fast as it is written (a terminal that keeps up):
//   KeyPoll     one pollKey in graphics mode, device servicing and frames included
//   Frame       a full frame of the sample picture: render and write
//   OneLine     a frame after one page row has changed: render and write
//   SixelFrame  the whole page as one sixel image at scale 2 (640 x 400): encoding only
//   SixelBand   one band of six screen rows of it, as a changed band is sent
//   SixelQuestions  the bytes sent per question of a run like "pixmar photo /c"
//               (each grey band of the sample asked in turn: shown in red, then
//               painted white) in a 120 x 40 xterm of 6 x 13 cells, scale 2, with
//               the rows of cells that changed sent again, and with whole frames
//   KittyFrame  the whole page as one image of the kitty graphics protocol at
//               scale 2, its pixels packed as a zlib stream: encoding only
//   KittyBand   one row of 13-pixel cells of it, as a changed row is sent
//   KittyQuestions  as SixelQuestions, in the kitty protocol
// Frames at 80 x 24 and 120 x 40; the bytes of each frame are counted.
//
//   build/bench/terminal_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "backends/terminal/CellRenderer.h"
#include "backends/terminal/KittyImage.h"
#include "backends/terminal/PixelRenderer.h"
#include "backends/terminal/SixelImage.h"
#include "backends/terminal/TerminalBackend.h"

namespace {

using namespace pixmar::platform;

// A pseudo-terminal of the given size, its output read and thrown away.
class Pty {
public:
    Pty(int columns, int rows) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) std::abort();
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave_ < 0) std::abort();
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ::ioctl(slave_, TIOCSWINSZ, &size);
        drain_ = std::thread([this] {
            char buffer[65536];
            while (!stop_ && ::read(master_, buffer, sizeof buffer) > 0) {}
        });
        out_ = ::fdopen(::dup(slave_), "w");
    }
    ~Pty() {
        std::fclose(out_);
        stop_ = true;
        ::close(slave_);  // the reader sees the hang-up
        drain_.join();
        ::close(master_);
    }
    int slave() const { return slave_; }
    std::FILE* out() const { return out_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::FILE* out_ = nullptr;
    std::atomic<bool> stop_ = false;
    std::thread drain_;
};

// The sample picture on the page, in the grey ramp of the conversion.
std::unique_ptr<Canvas> sampleCanvas() {
    auto canvas = std::make_unique<Canvas>();
    std::ifstream in(PIXMAR_SAMPLE, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::size_t PixelData = 1078;
    for (int y = 0; y < CanvasHeight; ++y)
        for (int x = 0; x < CanvasWidth; ++x) {
            std::size_t at = PixelData +
                             static_cast<std::size_t>(CanvasHeight - 1 - y) * CanvasWidth +
                             static_cast<std::size_t>(x);
            canvas->putPixel(x, y, at < file.size() ? static_cast<std::uint8_t>(file[at]) : 0);
        }
    for (int i = 0; i < 256; ++i) {
        auto v = static_cast<std::uint8_t>(i >> 2);
        canvas->palette[static_cast<std::size_t>(i)] = Rgb6{v, v, v};
    }
    return canvas;
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void KeyPoll(benchmark::State& state) {
    Pty pty(120, 40);
    {
        TerminalBackend backend("pixmar", pty.slave(), pty.out(), stderr);
        Platform& platform = backend.platform();
        platform.video.setGraphicsMode();
        for (auto _ : state) benchmark::DoNotOptimize(platform.keyboard.pollKey());
        platform.video.setTextMode();
    }
}
BENCHMARK(KeyPoll);

// The sample picture on a terminal of the benchmark's size (its two arguments).
struct FrameBench {
    explicit FrameBench(const benchmark::State& state)
        : columns(static_cast<int>(state.range(0))),
          rows(static_cast<int>(state.range(1))),
          pty(columns, rows) {
        renderer.resize(columns, rows);
    }
    void present() {
        frame.clear();
        renderer.render(*canvas, frame);
        writeAll(pty.slave(), frame);
    }
    int columns, rows;
    Pty pty;
    std::unique_ptr<Canvas> canvas = sampleCanvas();
    CellRenderer renderer{ColourDepth::TrueColour};
    std::string frame;
};

void Frame(benchmark::State& state) {
    FrameBench b(state);
    for (auto _ : state) {
        // As after a resize: the whole page is sampled and every cell sent.
        b.renderer.resize(b.columns, b.rows);
        b.present();
    }
    state.counters["bytes"] = static_cast<double>(b.frame.size());
}
BENCHMARK(Frame)->Args({80, 24})->Args({120, 40});

void OneLine(benchmark::State& state) {
    FrameBench b(state);
    b.present();
    std::uint8_t value = 0;
    for (auto _ : state) {
        // One page row, as a scan draws it, in a value that shows in every cell.
        value = static_cast<std::uint8_t>(value == 0 ? 255 : 0);
        for (int x = 0; x < CanvasWidth; ++x) b.canvas->putPixel(x, 100, value);
        b.present();
    }
    state.counters["bytes"] = static_cast<double>(b.frame.size());
}
BENCHMARK(OneLine)->Args({80, 24})->Args({120, 40});

void SixelFrame(benchmark::State& state) {
    const std::unique_ptr<Canvas> canvas = sampleCanvas();
    SixelEncoder encoder;
    std::string out;
    for (auto _ : state) {
        out.clear();
        encoder.encode(*canvas, 2, 0, 400, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(SixelFrame)->Unit(benchmark::kMicrosecond);

void SixelBand(benchmark::State& state) {
    const std::unique_ptr<Canvas> canvas = sampleCanvas();
    SixelEncoder encoder;
    std::string out;
    for (auto _ : state) {
        out.clear();
        encoder.encode(*canvas, 2, 198, 204, out);  // page rows 99 to 101
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(SixelBand)->Unit(benchmark::kMicrosecond);

void KittyFrame(benchmark::State& state) {
    const std::unique_ptr<Canvas> canvas = sampleCanvas();
    KittyEncoder encoder;
    std::string out;
    for (auto _ : state) {
        out.clear();
        encoder.encode(*canvas, 2, 0, 400, 1, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(KittyFrame)->Unit(benchmark::kMicrosecond);

void KittyBand(benchmark::State& state) {
    const std::unique_ptr<Canvas> canvas = sampleCanvas();
    KittyEncoder encoder;
    std::string out;
    for (auto _ : state) {
        out.clear();
        encoder.encode(*canvas, 2, 195, 208, 16, out);  // the 16th row of 13-pixel cells
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(KittyBand)->Unit(benchmark::kMicrosecond);

void Questions(benchmark::State& state, PixelProtocol protocol) {
    double banded = 0, whole = 0, questions = 0;
    for (auto _ : state) {
        const std::unique_ptr<Canvas> canvas = sampleCanvas();
        // "/c": each pixel's grey divided by 10, bands 0 to 25 in the grey ramp.
        for (std::uint8_t& v : canvas->page) v = static_cast<std::uint8_t>(v / 10);
        PixelRenderer bands(protocol, 6, 13), frames(protocol, 6, 13);
        bands.resize(120, 40);
        frames.resize(120, 40);
        std::string out;
        bands.render(*canvas, out);
        frames.render(*canvas, out);
        banded = whole = questions = 0;
        for (int value = 2; value < 26; ++value) {
            if (std::find(canvas->page.begin(), canvas->page.begin() + VisibleBytes, value) ==
                canvas->page.begin() + VisibleBytes)
                continue;
            ++questions;
            auto send = [&] {
                out.clear();
                bands.render(*canvas, out);
                banded += static_cast<double>(out.size());
                out.clear();
                frames.invalidate();
                frames.render(*canvas, out);
                whole += static_cast<double>(out.size());
            };
            canvas->palette[static_cast<std::size_t>(value)] = HighlightColour;
            send();
            for (std::uint8_t& v : canvas->page)
                if (v == value) v = 255;
            send();
        }
    }
    state.counters["questions"] = questions;
    state.counters["bytesPerQuestion"] = banded / questions;
    state.counters["wholeFramesPerQuestion"] = whole / questions;
}
void SixelQuestions(benchmark::State& state) { Questions(state, PixelProtocol::Sixel); }
BENCHMARK(SixelQuestions)->Iterations(1)->Unit(benchmark::kMillisecond);
void KittyQuestions(benchmark::State& state) { Questions(state, PixelProtocol::Kitty); }
BENCHMARK(KittyQuestions)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
