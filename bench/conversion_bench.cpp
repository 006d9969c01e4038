// Conversions on the real headless back end and real files, in process:
//
//   build/bench/conversion_bench
//
// Whole runs, as a script would start them (the figures include setting up
// the back end, reading the picture and writing the .gfx):
//   - the 640 x 480 picture that ImageMagick ships ("logo:"), reduced by
//     ImageMagick to 256 colours, in scheme 4 with "/c /a /p": nothing asked;
//   - a 640 x 480 picture of 256 greys (x XOR y) with "/4 /c /a";
//   - the 320 x 200 sample picture with "/c /a";
//   - a 320 x 200 picture that uses 252 palette indexes besides the final levels,
//     without "/c": 253 searches and 252 repaints, some 32 million visited
//     pixels, each with a key poll, every question answered from standard input.
// And the phases of the first run one by one (scan, block pass, adjustment
// search with nothing to ask, GROB writer), each on the page that the phases
// before it leave; those run untimed before every timed pass.
//
// The runs work in a directory under TMPDIR (/tmp by default). Each run
// replaces the .gfx of the one before through a rename; on ext4 that rename
// makes the kernel write the new file out at once and free the old one, about
// 0.1 ms of system time per run. TMPDIR=/dev/shm (tmpfs) leaves the program's
// own cost; HeadlessRunSample320x200NewOutput is the first conversion of a
// picture, with no old .gfx to replace.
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
#include "grob/GrobWriter.h"
#include "preview/AdjustmentPhase.h"
#include "preview/BlockPass.h"
#include "preview/CanvasSetup.h"
#include "preview/Diffusion.h"
#include "run/CommandLine.h"
#include "run/Driver.h"
#include "run/Options.h"

namespace {

namespace fs = std::filesystem;
using pixmar::LevelSet;
using pixmar::PhaseEnd;
using pixmar::platform::HeadlessBackend;

// The machine is shared: the fastest repetition is the one least disturbed.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
// A whole run, in processor time of the process: with --benchmark_repetitions,
// its fastest repetition too.
void wholeRun(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->ComputeStatistics("min", fastest);
}
// A phase is timed over a fixed number of passes: the phases before it run
// untimed before each pass, and for a phase of a few microseconds the usual
// half second of timed work would take thousands of times as long.
void phase(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->Iterations(2000)->ComputeStatistics("min", fastest);
}

struct Workspace {
    fs::path dir;
    Workspace() {
        dir = fs::temp_directory_path() / ("pixmar-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    ~Workspace() {
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
    }
};

void writePicture(const std::string& name, int width, int height, std::uint8_t (*index)(int, int)) {
    auto bytes = pixmar::tools::encodeBmp(pixmar::tools::makePicture(width, height, index));
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A picture file of the source tree or of the build, copied into the workspace.
bool copyPicture(benchmark::State& state, const char* from, const std::string& name) {
    std::error_code error;
    fs::copy_file(from, name, fs::copy_options::overwrite_existing, error);
    if (error) state.SkipWithError((std::string("picture missing: ") + from).c_str());
    return !error;
}

// The streams of a back end: text to /dev/null, answers from a temporary file.
struct Streams {
    std::FILE* in = std::tmpfile();
    std::FILE* sink = std::fopen("/dev/null", "w");
    explicit Streams(const char* answers) {
        std::fputs(answers, in);
        std::rewind(in);
    }
    ~Streams() {
        std::fclose(sink);
        std::fclose(in);
    }
};

// The streams are made once: each run reads the answers again from their start.
int runHeadless(Streams& streams, LevelSet levels, const char* tail) {
    ::lseek(::fileno(streams.in), 0, SEEK_SET);
    HeadlessBackend backend("pixmar", streams.sink, streams.sink, ::fileno(streams.in), false);
    return pixmar::runProgram(backend.platform(), levels, tail);
}

// With `newOutput`, that file is removed, untimed, before each run: the run of
// a first conversion, whose rename replaces nothing.
void runWhole(benchmark::State& state, LevelSet levels, const char* tail, const char* answers,
              const char* newOutput = nullptr) {
    Streams streams(answers);
    std::fflush(streams.in);
    for (auto _ : state) {
        if (newOutput != nullptr) {
            state.PauseTiming();
            fs::remove(newOutput);
            state.ResumeTiming();
        }
        if (runHeadless(streams, levels, tail) != 0) state.SkipWithError("run failed");
    }
}

void HeadlessRunLogo640x480Scheme4Blocks(benchmark::State& state) {
    Workspace w;
    if (copyPicture(state, PIXMAR_BENCH_LOGO, "logo.bmp"))
        runWhole(state, LevelSet::FourLevels, " logo /4 /c /a /p", "");
}
BENCHMARK(HeadlessRunLogo640x480Scheme4Blocks)->Apply(wholeRun);

void HeadlessRun640x480Scheme4(benchmark::State& state) {
    Workspace w;
    writePicture("big.bmp", 640, 480,
                 [](int x, int y) { return static_cast<std::uint8_t>(x ^ y); });
    runWhole(state, LevelSet::FourLevels, " big /4 /c /a", "");
}
BENCHMARK(HeadlessRun640x480Scheme4)->Apply(wholeRun);

void HeadlessRunSample320x200(benchmark::State& state) {
    Workspace w;
    if (copyPicture(state, PIXMAR_SAMPLE, "sample.bmp"))
        runWhole(state, LevelSet::FourLevels, " sample /c /a", "");
}
BENCHMARK(HeadlessRunSample320x200)->Apply(wholeRun);

void HeadlessRunSample320x200NewOutput(benchmark::State& state) {
    Workspace w;
    if (copyPicture(state, PIXMAR_SAMPLE, "sample.bmp"))
        runWhole(state, LevelSet::FourLevels, " sample /c /a", "", "sample.gfx");
}
BENCHMARK(HeadlessRunSample320x200NewOutput)->Apply(wholeRun);

void HeadlessRun252Questions(benchmark::State& state) {
    Workspace w;
    // Indexes 2..253 in bands of 1 or 2 columns (252 of them, 0 on the rest of the page).
    writePicture("many.bmp", 320, 200,
                 [](int x, int) { return static_cast<std::uint8_t>(x < 252 ? x + 2 : 0); });
    std::string answers(300, '1');
    runWhole(state, LevelSet::FourLevels, " many", answers.c_str());
}
BENCHMARK(HeadlessRun252Questions)->Apply(wholeRun);

// The classic BMP opened for the scan, as the driver opens it.
bool openForScan(pixmar::RunContext& run, pixmar::platform::Platform& platform) {
    return pixmar::openScanPicture(run, platform, pixmar::makePictureFileName(run.pictureName))
               .outcome == pixmar::PictureOpening::Ready;
}

// The phases of " logo /4 /c /a /p", each timed on its own.
enum class Phase { Scan, BlockPass, Search, GrobWriter };

void runPhase(benchmark::State& state, Phase timed) {
    Workspace w;
    if (!copyPicture(state, PIXMAR_BENCH_LOGO, "logo.bmp")) return;
    Streams streams("");
    for (auto _ : state) {
        state.PauseTiming();
        {
            HeadlessBackend backend("pixmar", streams.sink, streams.sink, ::fileno(streams.in),
                                    false);
            pixmar::platform::Platform& platform = backend.platform();
            pixmar::RunContext run;
            const pixmar::CommandLine line = pixmar::commandLineFromText(" logo /4 /c /a /p");
            run.tail = line.tail;
            run.pictureName = line.pictureName;
            run.options = pixmar::readOptions(run.tail);
            run.scheme = pixmar::setUpCanvas(run.levelSet, run.options, platform.video);
            bool ready = openForScan(run, platform);
            const pixmar::GrobJob job = pixmar::makeGrobJob(run);
            // Each phase in turn, timed when it is the one measured.
            auto phase = [&](Phase which, auto&& body) {
                if (!ready) return;
                if (which == timed) state.ResumeTiming();
                ready = body();
                if (which == timed) state.PauseTiming();
            };
            phase(Phase::Scan,
                  [&] { return pixmar::scanPicture(run, platform).end == PhaseEnd::Done; });
            phase(Phase::BlockPass,
                  [&] { return pixmar::blockPass(run.scheme, 199, platform) == PhaseEnd::Done; });
            phase(Phase::Search,
                  [&] { return pixmar::runAdjustmentPhase(run, platform).end == PhaseEnd::Done; });
            phase(Phase::GrobWriter, [&] {
                return pixmar::writeGrobFile(job, LevelSet::FourLevels, platform).end ==
                       PhaseEnd::Done;
            });
            if (!ready) state.SkipWithError("phase failed");
        }
        state.ResumeTiming();
    }
}

void PhaseScan(benchmark::State& state) { runPhase(state, Phase::Scan); }
void PhaseBlockPass(benchmark::State& state) { runPhase(state, Phase::BlockPass); }
void PhaseSearchNothingAsked(benchmark::State& state) { runPhase(state, Phase::Search); }
void PhaseGrobWriter(benchmark::State& state) { runPhase(state, Phase::GrobWriter); }
BENCHMARK(PhaseScan)->Apply(phase);
BENCHMARK(PhaseBlockPass)->Apply(phase);
BENCHMARK(PhaseSearchNothingAsked)->Apply(phase);
BENCHMARK(PhaseGrobWriter)->Apply(phase);

// The run of "scan.bmp" with these options, its canvas set up, as the driver
// makes it before the scan.
pixmar::RunContext scanRun(pixmar::platform::Platform& platform, const char* words) {
    pixmar::RunContext run;
    const pixmar::CommandLine line = pixmar::commandLineFromText(std::string(" scan ") + words);
    run.tail = line.tail;
    run.pictureName = line.pictureName;
    run.options = pixmar::readOptions(run.tail);
    run.scheme = pixmar::setUpCanvas(run.levelSet, run.options, platform.video);
    return run;
}

// A patterned picture of the size given, written as scan.bmp, and a run over
// it set up as the driver sets it up, handed to `body` with its platform.
template <typename Body>
void withScanRun(int width, int height, const char* words, Body body) {
    Workspace w;
    writePicture("scan.bmp", width, height,
                 [](int x, int y) { return static_cast<std::uint8_t>((x * 7) ^ (y * 3)); });
    std::FILE* sink = std::fopen("/dev/null", "w");
    {
        HeadlessBackend backend("pixmar", sink, sink, -1, false);
        pixmar::platform::Platform& platform = backend.platform();
        pixmar::RunContext run = scanRun(platform, words);
        body(run, platform);
    }
    std::fclose(sink);
}

// The scan of one picture; each iteration reopens the picture (untimed: the
// reader also prints the information block) and times the scan, which closes
// it again.
void scanOnly(benchmark::State& state, int width, int height, const char* words) {
    withScanRun(width, height, words,
                [&state](pixmar::RunContext& run, pixmar::platform::Platform& platform) {
                    for (auto _ : state) {
                        state.PauseTiming();
                        if (!openForScan(run, platform)) state.SkipWithError("picture refused");
                        state.ResumeTiming();
                        if (pixmar::scanPicture(run, platform).end != pixmar::PhaseEnd::Done)
                            state.SkipWithError("scan stopped");
                    }
                });
}
void scanCase(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
}
BENCHMARK_CAPTURE(scanOnly, 320x200_thresholds, 320, 200, "/c /a")->Apply(scanCase);
BENCHMARK_CAPTURE(scanOnly, 320x200_dithered, 320, 200, "/d")->Apply(scanCase);
BENCHMARK_CAPTURE(scanOnly, 640x480_thresholds, 640, 480, "/4 /c /a")->Apply(scanCase);
BENCHMARK_CAPTURE(scanOnly, 640x480_dithered, 640, 480, "/4 /d")->Apply(scanCase);
BENCHMARK_CAPTURE(scanOnly, 320x200_asIs, 320, 200, "")->Apply(scanCase);
BENCHMARK_CAPTURE(scanOnly, 640x480_asIs, 640, 480, "/4")->Apply(scanCase);
BENCHMARK_CAPTURE(scanOnly, 320x200_diffused, 320, 200, "/e")->Apply(scanCase);
BENCHMARK_CAPTURE(scanOnly, 640x480_diffused, 640, 480, "/4 /e")->Apply(scanCase);

// A phase after the scan of a picture: each iteration scans it (untimed), lets
// `untimed` go on from the scan's end, then times `timed`.
template <typename Untimed, typename Timed>
void afterScan(benchmark::State& state, int width, int height, const char* words, Untimed untimed,
               Timed timed) {
    withScanRun(width, height, words,
                [&](pixmar::RunContext& run, pixmar::platform::Platform& platform) {
                    for (auto _ : state) {
                        state.PauseTiming();
                        if (!openForScan(run, platform)) state.SkipWithError("picture refused");
                        const pixmar::ScanEnd scan = pixmar::scanPicture(run, platform);
                        if (scan.end != pixmar::PhaseEnd::Done) state.SkipWithError("scan stopped");
                        untimed(run, scan, platform);
                        state.ResumeTiming();
                        timed(run, scan, platform);
                    }
                });
}

// The diffusion of "/e" alone: the GROB's raster, 160 x 99 in scheme 3 and
// 320 x 198 in scheme 4, and the rest of the page.
void diffusionOnly(benchmark::State& state, int width, int height, const char* words) {
    afterScan(
        state, width, height, words, [](auto&...) {},
        [](pixmar::RunContext& run, const pixmar::ScanEnd& scan,
           pixmar::platform::Platform& platform) {
            pixmar::diffuseOntoLevels(run, scan.written, platform.video);
        });
}
BENCHMARK_CAPTURE(diffusionOnly, 320x200, 320, 200, "/e")->Apply(scanCase);
BENCHMARK_CAPTURE(diffusionOnly, 640x480, 640, 480, "/4 /e")->Apply(scanCase);

// The block pass that "/e" runs after the diffusion (as "/p" does after the
// scan), the diffusion untimed: blocks of 2 x 2 pixels in scheme 3. (In
// scheme 4 the blocks are single pixels, only the polls remain, and the
// untimed part would take minutes.)
void blockPassOnly(benchmark::State& state, int width, int height, const char* words) {
    afterScan(
        state, width, height, words,
        [](pixmar::RunContext& run, const pixmar::ScanEnd& scan,
           pixmar::platform::Platform& platform) {
            pixmar::diffuseOntoLevels(run, scan.written, platform.video);
        },
        [&state](pixmar::RunContext& run, const pixmar::ScanEnd&,
                 pixmar::platform::Platform& platform) {
            if (pixmar::blockPass(run.scheme, pixmar::platform::LastCanvasRow, platform) !=
                pixmar::PhaseEnd::Done)
                state.SkipWithError("block pass stopped");
        });
}
BENCHMARK_CAPTURE(blockPassOnly, 320x200, 320, 200, "/e")->Apply(scanCase);

}  // namespace

BENCHMARK_MAIN();
