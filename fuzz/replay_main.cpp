// A main for a fuzz target without libFuzzer: it runs the target's entry
// function once on every file it is given, or on every file of every folder it
// is given, in name order. The test build links it with each target's own
// sources, so that the seed corpus and every input a campaign found a fault
// with run again under the sanitizers of the tests, as an ordinary test.
//
//   picture_fuzz_replay fuzz/corpus/picture_fuzz fuzz/regressions/picture_fuzz
//
// A run that breaks a rule of the target traps, a sanitizer report aborts; the
// name of the input is printed before it runs, so the last name printed is the
// one at fault. Exit 1 when a path is missing or no input was found at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
    std::fflush(stdout);
    // A block of exactly the file's size, as libFuzzer passes it, so that a read
    // past the end is seen by AddressSanitizer (a vector may hold more).
    const auto input = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), input.get());
    LLVMFuzzerTestOneInput(input.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t inputs = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            ok = replay(path) && ok;
            ++inputs;
            continue;
        }
        if (!std::filesystem::is_directory(path, error)) {
            std::fprintf(stderr, "no such file or folder: %s\n", path.c_str());
            ok = false;
            continue;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) ok = replay(file) && ok;
        inputs += files.size();
    }
    if (inputs == 0) {
        std::fprintf(stderr, "no input to replay\n");
        ok = false;
    }
    std::printf("%zu inputs replayed\n", inputs);
    return ok ? 0 : 1;
}
