// The modules' loader, through the decoders' modules: each format's module is
// loaded at its first picture only, from an absolute path, and only when it
// is the file built with the program; anything else in its place (missing,
// cut short, a FIFO, another build, another interface version) refuses the
// picture without a crash or a wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "backends/codecs/CodecModule.h"
#include "backends/codecs/DecoderModules.h"
#include "backends/common/BuiltModules.h"
#include "support/DecodePrinting.h"
#include "support/Encoders.h"

namespace pixmar::codecs {
namespace {

namespace fs = std::filesystem;
using imports::DecodeProblem;
using imports::PictureFormat;
using platform::ModuleIdentity;
using platform::ModuleRefusal;

const std::string ModuleDir = PIXMAR_MODULE_DIR;

testing::Bytes smallPng() {
    const testing::IndexedPicture p{3, 1, {{0, 0, 0}, {255, 255, 255}}, [](int x, int) {
                                        return static_cast<std::uint8_t>(x % 2);
                                    }};
    return testing::encodePng(p, {0, 8});
}

imports::LibraryDecodeRequest pngRequest(const testing::Bytes& file) {
    return {PictureFormat::Png, file, {154, 99}, false};
}

ModuleIdentity identityOfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    ModuleIdentity identity = platform::moduleIdentityOf(fd);
    ::close(fd);
    return identity;
}

TEST(CodecModule, EachFormatsModuleIsLoadedAtItsFirstPicture) {
    const testing::Bytes png = smallPng();
    // A relative directory and a missing one are passed over; the real module loads.
    ModuleDecoders decoders({"relative/", "/nonexistent/", ModuleDir},
                            platform::builtModuleIdentity);
    EXPECT_FALSE(decoders.loaded(PictureFormat::Png));
    const imports::LibraryDecodeResult d = decoders.decode(pngRequest(png));
    ASSERT_FALSE(d.failure.failed());
    EXPECT_EQ(d.picture.grey, (std::vector<std::uint8_t>{0, 255, 0}));
    EXPECT_TRUE(decoders.loaded(PictureFormat::Png));
    // The PNG module serves PNG alone: the other formats' modules wait for their pictures.
    for (PictureFormat other : {PictureFormat::Jpeg, PictureFormat::Gif, PictureFormat::WebP})
        EXPECT_FALSE(decoders.loaded(other));
}

TEST(CodecModule, TheBuildRecordsTheModulesAsTheyAre) {
    for (PictureFormat format :
         {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Gif, PictureFormat::WebP}) {
        const std::string name(imports::decoderModuleName(format));
        SCOPED_TRACE(name);
        const ModuleIdentity built = platform::builtModuleIdentity(name);
        ASSERT_TRUE(built.known());
        EXPECT_EQ(identityOfFile(ModuleDir + name), built);
        EXPECT_EQ(built.size, fs::file_size(ModuleDir + name));
        // The build-id as binutils reads it.
        std::string hex;
        for (unsigned char byte : built.buildId) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
        const std::string command = "readelf -n '" + ModuleDir + name + "'";
        FILE* readelf = ::popen(command.c_str(), "r");
        ASSERT_NE(readelf, nullptr);
        std::string notes;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, readelf) != nullptr) notes += buffer;
        ::pclose(readelf);
        EXPECT_NE(notes.find("Build ID: " + hex + "\n"), std::string::npos) << notes;
    }
    EXPECT_FALSE(platform::builtModuleIdentity("pixmar-none.so").known());
}

// A directory with one file in the place of the PNG module.
class ModuleInItsPlace : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("pixmar-modules-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string place() const { return (dir_ / "pixmar-png.so").string(); }
    fs::path dir_;
};

TEST_F(ModuleInItsPlace, AnythingButTheModuleBuiltIsRefusedUnmapped) {
    const std::string real = ModuleDir + "pixmar-png.so";
    const ModuleIdentity built = platform::builtModuleIdentity("pixmar-png.so");
    const std::string otherVersion = PIXMAR_OTHER_VERSION_MODULE;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        ModuleIdentity expected;  // what the program takes as its module
        ModuleRefusal refusal;
    };
    const Case cases[] = {
        {"nothing there", [](const std::string&) {}, built, ModuleRefusal::Missing},
        {"a text file", [](const std::string& p) { std::ofstream(p) << "not a module"; }, built,
         ModuleRefusal::OtherBuild},
        // dlopen would map it and die of SIGBUS on the pages past its end.
        {"the module cut in half",
         [&real](const std::string& p) {
             fs::copy_file(real, p);
             fs::resize_file(p, fs::file_size(real) / 2);
         },
         built, ModuleRefusal::OtherBuild},
        {"the module and one byte more",
         [&real](const std::string& p) {
             fs::copy_file(real, p);
             std::ofstream(p, std::ios::app) << '\0';
         },
         built, ModuleRefusal::OtherBuild},
        {"another format's module",
         [](const std::string& p) { fs::copy_file(ModuleDir + "pixmar-jpeg.so", p); }, built,
         ModuleRefusal::OtherBuild},
        // Without a writer, an open without O_NONBLOCK would wait for ever.
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, built,
         ModuleRefusal::NotRegular},
        {"a directory", [](const std::string& p) { fs::create_directory(p); }, built,
         ModuleRefusal::NotRegular},
        // Even taken as the module built, another format's refuses the stamp.
        {"another format's module, its identity accepted",
         [](const std::string& p) { fs::copy_file(ModuleDir + "pixmar-jpeg.so", p); },
         platform::builtModuleIdentity("pixmar-jpeg.so"), ModuleRefusal::OtherVersion},
        // The handshake: a module of the next interface version, its file accepted.
        {"a module of another version",
         [&otherVersion](const std::string& p) { fs::copy_file(otherVersion, p); },
         identityOfFile(otherVersion), ModuleRefusal::OtherVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(place());
        c.make(place());
        const auto start = std::chrono::steady_clock::now();
        const platform::LoadedModule module =
            platform::loadModule({place()}, c.expected, decoderModuleStamp(PictureFormat::Png));
        EXPECT_EQ(module.served, nullptr);
        EXPECT_EQ(module.refusal, c.refusal);
        // The decoders then refuse the picture, and take the next place: here the real module.
        ModuleDecoders decoders({dir_.string() + "/"},
                                [&c](std::string_view) { return c.expected; });
        EXPECT_EQ(decoders.decode(pngRequest(smallPng())).failure.problem,
                  DecodeProblem::NoDecoder);
        EXPECT_FALSE(decoders.loaded(PictureFormat::Png));
        ModuleDecoders fallback({dir_.string() + "/", ModuleDir}, platform::builtModuleIdentity);
        EXPECT_FALSE(fallback.decode(pngRequest(smallPng())).failure.failed());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

TEST(CodecModule, IsLookedForBesideTheProgramThenInTheInstalledPlace) {
    const std::vector<std::string> directories = codecModuleDirectories();
    ASSERT_EQ(directories.size(), 2u);
    const std::string self = fs::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(directories[0], self + "/");
    // Found from the program's own place, so that an installed tree works
    // wherever it is put.
    EXPECT_TRUE(directories[1].starts_with(self + "/")) << directories[1];
    EXPECT_TRUE(directories[1].ends_with("/pixmar/")) << directories[1];
}

}  // namespace
}  // namespace pixmar::codecs
