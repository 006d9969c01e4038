// The costs of the window back end: pixels written through the page with a
// poll each, as the long passes do, while frames are presented on the clock;
// one present; and the processor time taken while a wait for an answer sleeps.
// On the display that DISPLAY names when it is set, else on SDL's dummy driver.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "backends/window/WindowBackend.h"

namespace {

using pixmar::platform::WindowBackend;

std::unique_ptr<WindowBackend> openBackend() {
    const char* display = std::getenv("DISPLAY");
    auto backend = WindowBackend::open({"pixmar", "pixmar - bench"},
                                       display != nullptr && *display ? "x11" : "dummy");
    if (backend) backend->platform().video.setGraphicsMode();
    return backend;
}

void PixelsWithPollsWhilePresenting(benchmark::State& state) {
    auto backend = openBackend();
    if (!backend) return state.SkipWithError("no window");
    auto& video = backend->platform().video;
    auto& keyboard = backend->platform().keyboard;
    std::uint32_t offset = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64000; ++i) {
            video.pokeCanvas(offset, static_cast<std::uint8_t>(offset >> 8));
            benchmark::DoNotOptimize(keyboard.pollKey());
            ++offset;
        }
    }
    state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(PixelsWithPollsWhilePresenting)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void OnePresent(benchmark::State& state) {
    auto backend = openBackend();
    if (!backend) return state.SkipWithError("no window");
    for (auto _ : state) backend->presentFrame();
}
BENCHMARK(OnePresent)->Unit(benchmark::kMicrosecond);

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A wait of five seconds for a key that another thread sends; the processor
// time is the whole process's (renderer threads included, the sending thread
// asleep meanwhile), and includes the one frame that the wait presents.
void WaitForAnswer(benchmark::State& state) {
    auto backend = openBackend();
    if (!backend) return state.SkipWithError("no window");
    for (int i = 0; i < 10; ++i) backend->presentFrame();  // the renderer's first frames cost more
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        std::thread typist([] {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            SDL_Event key{};
            key.type = SDL_KEYDOWN;
            key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
            SDL_PushEvent(&key);
        });
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processSeconds();
        benchmark::DoNotOptimize(backend->platform().keyboard.waitKey("?"));
        cpu += processSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        typist.join();
    }
    state.counters["cpu_ms_per_s"] = 1000 * cpu / wall;
}
BENCHMARK(WaitForAnswer)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
