// Whole headless runs on real files, as a script would start them:
//
//   build/bench/conversion_bench
//
// 640x480 in scheme 4 ("/4 /c /a", nothing asked), and a 320x200 picture that
// uses 252 palette indexes besides the final levels without "/c": 253 searches
// and 252 repaints, some 32 million visited pixels, each with a key poll, every
// question answered from standard input.
//
// The scan alone, the per-step loop, with the thresholds ("/c /a") and with
// the dithering ("/d") that replaces them: 64,001 steps for 320x200 in scheme
// 3, 125,441 for 640x480 in scheme 4. Compare the two of each size:
//
//   build/bench/conversion_bench --benchmark_filter=scanOnly
//       --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "BmpWriter.h"
#include "backends/headless/HeadlessBackend.h"
#include "bmp/BmpReader.h"
#include "bmp/PictureScan.h"
#include "preview/CanvasSetup.h"
#include "run/CommandLine.h"
#include "run/Driver.h"
#include "run/Options.h"

namespace {

namespace fs = std::filesystem;

struct Workspace {
    fs::path dir;
    Workspace() {
        dir = fs::temp_directory_path() / ("pixmar-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    ~Workspace() { fs::remove_all(dir); }
};

void writePicture(const std::string& name, int width, int height, std::uint8_t (*index)(int, int)) {
    auto bytes = pixmar::tools::encodeBmp(pixmar::tools::makePicture(width, height, index));
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

int runHeadless(pixmar::LevelSet levels, const char* tail, const char* answers) {
    std::FILE* in = std::tmpfile();
    std::fputs(answers, in);
    std::rewind(in);
    std::FILE* sink = std::fopen("/dev/null", "w");
    int code;
    {
        pixmar::platform::HeadlessBackend backend("pixmar", sink, sink, ::fileno(in), false);
        code = pixmar::runProgram(backend.platform(), levels, tail);
    }
    std::fclose(sink);
    std::fclose(in);
    return code;
}

void HeadlessRun640x480Scheme4(benchmark::State& state) {
    Workspace w;
    writePicture("big.bmp", 640, 480,
                 [](int x, int y) { return static_cast<std::uint8_t>(x ^ y); });
    for (auto _ : state) {
        if (runHeadless(pixmar::LevelSet::FourLevels, " big /4 /c /a", "") != 0)
            state.SkipWithError("run failed");
    }
}
BENCHMARK(HeadlessRun640x480Scheme4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void HeadlessRun252Questions(benchmark::State& state) {
    Workspace w;
    // Indexes 2..253 in bands of 1 or 2 columns (252 of them, 0 on the rest of the page).
    writePicture("many.bmp", 320, 200,
                 [](int x, int) { return static_cast<std::uint8_t>(x < 252 ? x + 2 : 0); });
    std::string answers(300, '1');
    for (auto _ : state) {
        if (runHeadless(pixmar::LevelSet::FourLevels, " many", answers.c_str()) != 0)
            state.SkipWithError("run failed");
    }
}
BENCHMARK(HeadlessRun252Questions)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The scan of one picture, set up as the driver sets it up; each iteration
// reopens the picture (untimed: the reader also prints the information block)
// and times the scan, which closes it again.
void scanOnly(benchmark::State& state, int width, int height, const char* words) {
    Workspace w;
    writePicture("scan.bmp", width, height,
                 [](int x, int y) { return static_cast<std::uint8_t>((x * 7) ^ (y * 3)); });
    std::FILE* sink = std::fopen("/dev/null", "w");
    {
        pixmar::platform::HeadlessBackend backend("pixmar", sink, sink, -1, false);
        pixmar::platform::Platform& platform = backend.platform();
        pixmar::RunContext run;
        const pixmar::CommandLine line = pixmar::commandLineFromText(std::string(" scan ") + words);
        run.tail = line.tail;
        run.pictureName = line.pictureName;
        run.options = pixmar::readOptions(run.tail);
        pixmar::setUpCanvas(run, platform.video);
        for (auto _ : state) {
            state.PauseTiming();
            if (pixmar::readPicture(run, platform)) state.SkipWithError("picture refused");
            state.ResumeTiming();
            if (pixmar::scanPicture(run, platform) != pixmar::PhaseEnd::Done)
                state.SkipWithError("scan stopped");
        }
    }
    std::fclose(sink);
}
// The machine is shared: the fastest repetition is the one least disturbed.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
void scanCase(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
}
BENCHMARK_CAPTURE(scanOnly, 320x200_thresholds, 320, 200, "/c /a")->Apply(scanCase);
BENCHMARK_CAPTURE(scanOnly, 320x200_dithered, 320, 200, "/d")->Apply(scanCase);
BENCHMARK_CAPTURE(scanOnly, 640x480_thresholds, 640, 480, "/4 /c /a")->Apply(scanCase);
BENCHMARK_CAPTURE(scanOnly, 640x480_dithered, 640, 480, "/4 /d")->Apply(scanCase);

}  // namespace

BENCHMARK_MAIN();
