// The module loader: the module is loaded at the first decode only, from an
// absolute path, and its absence refuses the picture without a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backends/codecs/CodecModule.h"
#include "support/DecodePrinting.h"
#include "support/Encoders.h"

namespace pixmar::codecs {
namespace {

using imports::DecodeProblem;
using imports::PictureFormat;

imports::LibraryDecodeRequest pngRequest(const testing::Bytes& file) {
    return {PictureFormat::Png, file, {154, 99}, false};
}

TEST(CodecModule, LoadedAtTheFirstDecodeFromAnAbsolutePath) {
    const testing::IndexedPicture p{3, 1, {{0, 0, 0}, {255, 255, 255}}, [](int x, int) {
                                        return static_cast<std::uint8_t>(x % 2);
                                    }};
    const testing::Bytes png = testing::encodePng(p, {0, 8});
    // A relative name and a missing file are passed over; the real module loads.
    ModuleDecoders decoders(
        {"pixmar-codecs.so", "/nonexistent/pixmar-codecs.so", PIXMAR_CODECS_MODULE});
    EXPECT_FALSE(decoders.loaded());
    const imports::LibraryDecodeResult d = decoders.decode(pngRequest(png));
    EXPECT_TRUE(decoders.loaded());
    ASSERT_FALSE(d.failure.failed());
    EXPECT_EQ(d.picture.grey, (std::vector<std::uint8_t>{0, 255, 0}));
}

TEST(CodecModule, WithoutAModuleEveryPictureIsRefused) {
    // A file that is no shared object, and a name without a directory.
    const auto fake = std::filesystem::temp_directory_path() / "pixmar-not-a-module.so";
    std::ofstream(fake) << "not a module";
    for (const std::string& path : {fake.string(), std::string("libpng16.so.16")}) {
        ModuleDecoders decoders({path});
        const testing::Bytes png =
            testing::encodePng({1, 1, {{0, 0, 0}}, [](int, int) { return 0; }}, {0, 8});
        EXPECT_EQ(decoders.decode(pngRequest(png)).failure.problem, DecodeProblem::NoDecoder)
            << path;
        EXPECT_FALSE(decoders.loaded());
    }
    std::filesystem::remove(fake);
}

TEST(CodecModule, IsLookedForBesideTheProgramThenInTheInstalledPlace) {
    const std::vector<std::string> paths = codecModulePaths();
    ASSERT_EQ(paths.size(), 2u);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(paths[0], self + "/pixmar-codecs.so");
    // Found from the program's own place, so that an installed tree works
    // wherever it is put.
    EXPECT_TRUE(paths[1].starts_with(self + "/")) << paths[1];
    EXPECT_TRUE(paths[1].ends_with("/pixmar/pixmar-codecs.so")) << paths[1];
}

}  // namespace
}  // namespace pixmar::codecs
