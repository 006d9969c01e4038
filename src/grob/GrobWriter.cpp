#include "grob/GrobWriter.h"

#include "base/TextFormat.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace pixmar {

namespace {

constexpr std::string_view TransferHeader = "%%HP: T(3)A(D)F(.);";
constexpr char Digits[] = "0123456789ABCDEF";

// The bit that each palette index gives in a plane: 0 for the plane's clear
// indexes, 1 for every other.
struct PlaneRule {
    std::array<std::uint8_t, 256> bit{};
};

PlaneRule planeClearing(std::initializer_list<std::uint8_t> clearIndexes) {
    PlaneRule rule;
    rule.bit.fill(1);
    for (std::uint8_t i : clearIndexes) rule.bit[i] = 0;
    return rule;
}

}  // namespace

std::string makeGrobFileName(const std::string& pictureName) {
    std::string name = pictureName;
    std::size_t slash = name.rfind('/');
    for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < name.size(); ++i)
        if (name[i] == '_' || name[i] == '-') name[i] = '$';
    return cutToMaxText(name + ".gfx");
}

GrobJob makeGrobJob(const RunContext& run) {
    GrobJob job;
    job.outputName = makeGrobFileName(run.pictureName);
    job.declaredWidth = run.scheme.grobWidth;
    job.columnStep = run.scheme.columnStep;
    job.rowStep = run.scheme.rowStep;
    job.rowsPerPlane = run.scheme.rowsPerPlane;
    job.digitsPerRow = run.scheme.digitsPerRow;
    job.planes = run.levelSet == LevelSet::FourLevels ? 2 : 1;
    job.heightField = static_cast<std::int16_t>(job.rowsPerPlane * job.planes);
    return job;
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

    // The page offsets of the grid, row by row and column by column: four
    // columns for each digit of a row.
    std::vector<std::int64_t> columnOffsets(4 * static_cast<std::size_t>(job.digitsPerRow));
    for (std::size_t c = 0; c < columnOffsets.size(); ++c)
        columnOffsets[c] = 1 + static_cast<std::int64_t>(c) * job.columnStep;

    // The body goes to the file in one piece: when the digits are all made,
    // or when Escape stops them, with every digit made before it.
    std::string body;
    body.reserve(static_cast<std::size_t>(job.planes) *
                 static_cast<std::size_t>(std::max(0, int{job.rowsPerPlane})) *
                 columnOffsets.size() / 4);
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
            for (std::size_t first = 0; first < columnOffsets.size(); first += 4) {
                if (platform.keyboard.pollKey() == EscapeKeyText) {
                    write(body);
                    result.end = PhaseEnd::Escaped;
                    return result;
                }
                int digit = 0;
                for (std::size_t k = 0; k < 4; ++k) {
                    // Unclipped: scheme 4's last digit reads page column 320,
                    // which is column 0 of the next page row.
                    const std::int64_t offset = columnOffsets[first + k] + rowOffset;
                    const std::uint8_t index = video.peekCanvas(offset);
                    if (lastPlane) video.pokeCanvas(offset, 0);
                    digit |= rule.bit[index] << k;
                }
                body.push_back(Digits[digit]);
            }
        }
    }
    write(body);
    if (result.created) note(files.closeFile());
    return result;
}

}  // namespace pixmar
