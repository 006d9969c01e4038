#include "grob/GrobWriter.h"

#include "base/TextFormat.h"

#include <array>
#include <string_view>

namespace pixmar {

namespace {

constexpr std::string_view TransferHeader = "%%HP: T(3)A(D)F(.);";
constexpr char Digits[] = "0123456789ABCDEF";

// Which indexes read as a clear bit in a plane.
struct PlaneRule {
    std::array<bool, 256> clear{};
};

PlaneRule planeClearing(std::initializer_list<std::uint8_t> indexes) {
    PlaneRule rule;
    for (std::uint8_t i : indexes) rule.clear[i] = true;
    return rule;
}

}  // namespace

std::string makeGrobFileName(const std::string& pictureName) {
    std::string name = pictureName;
    std::size_t slash = name.rfind('/');
    for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < name.size(); ++i)
        if (name[i] == '_' || name[i] == '-') name[i] = '$';
    return name + ".gfx";
}

GrobJob makeGrobJob(const RunContext& run) {
    GrobJob job;
    job.outputName = makeGrobFileName(run.outputStem.empty() ? run.pictureName : run.outputStem);
    job.declaredWidth = run.scheme.grobWidth;
    job.columnStep = run.scheme.columnStep;
    job.rowStep = run.scheme.rowStep;
    job.rowsPerPlane = run.scheme.rowsPerPlane;
    job.digitsPerRow = run.scheme.digitsPerRow;
    job.planes = run.levelSet == LevelSet::FourLevels ? 2 : 1;
    job.heightField = static_cast<std::int16_t>(job.rowsPerPlane * job.planes);
    return job;
}

std::uint32_t grobFileBytes(const GrobJob& job) {
    const std::string objectLine =
        "GROB " + std::to_string(job.declaredWidth) + ' ' + std::to_string(job.heightField) + ' ';
    const auto digits = static_cast<std::uint32_t>(job.planes) *
                        static_cast<std::uint32_t>(job.rowsPerPlane) *
                        static_cast<std::uint32_t>(job.digitsPerRow);
    return static_cast<std::uint32_t>(TransferHeader.size() + 1 + objectLine.size()) + digits;
}

GrobResult writeGrobFile(const GrobJob& job, LevelSet levels, platform::Platform& platform) {
    platform::Files& files = platform.files;
    platform::Video& video = platform.video;
    GrobResult result;
    auto note = [&result](platform::FileError error) {
        if (result.error == platform::FileError::None) result.error = error;
    };
    auto write = [&](std::string_view text) {
        if (!result.created) return;
        note(files.writeBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
    };

    platform::FileError created = files.createFile(job.outputName);
    result.created = created == platform::FileError::None;
    note(created);

    write(TransferHeader);
    write("\r");
    write("GROB ");
    write(std::to_string(job.declaredWidth) + ' ' + std::to_string(job.heightField) + ' ');

    const std::array<PlaneRule, 2> fourLevelPlanes = {planeClearing({255, 254}),
                                                      planeClearing({255, 1})};
    const PlaneRule monoPlane = planeClearing({255});
    for (int plane = 0; plane < job.planes; ++plane) {
        const PlaneRule& rule = levels == LevelSet::FourLevels
                                    ? fourLevelPlanes[static_cast<std::size_t>(plane)]
                                    : monoPlane;
        const bool lastPlane = plane == job.planes - 1;
        for (std::int32_t r = 0; r < job.rowsPerPlane; ++r) {
            const std::int64_t rowOffset = 320 * (1 + std::int64_t{r} * job.rowStep);
            for (std::int32_t j = 0; j < job.digitsPerRow; ++j) {
                if (platform.keyboard.pollKey() == EscapeKeyText) {
                    result.end = PhaseEnd::Escaped;
                    return result;
                }
                int digit = 0;
                for (int k = 0; k < 4; ++k) {
                    // Unclipped: scheme 4's last digit reads page column 320,
                    // which is column 0 of the next page row.
                    std::int64_t offset =
                        (1 + std::int64_t{4 * j + k} * job.columnStep) + rowOffset;
                    std::uint8_t index = video.peekCanvas(offset);
                    if (lastPlane) video.pokeCanvas(offset, 0);
                    if (!rule.clear[index]) digit |= 1 << k;
                }
                write(std::string_view(&Digits[digit], 1));
            }
        }
    }
    if (result.created) note(files.closeFile());
    return result;
}

}  // namespace pixmar
