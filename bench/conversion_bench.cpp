// Whole headless runs on real files, as a script would start them:
//
//   build/bench/conversion_bench
//
// 640x480 in scheme 4 ("/4 /c /a", nothing asked), and a 320x200 picture that
// uses 252 palette indexes besides the final levels without "/c": 253 searches
// and 252 repaints, some 32 million visited pixels, each with a key poll, every
// question answered from standard input.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "BmpWriter.h"
#include "backends/headless/HeadlessBackend.h"
#include "run/Driver.h"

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

}  // namespace

BENCHMARK_MAIN();
