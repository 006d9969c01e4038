#include "grob/GrobWriter.h"

#include "base/TextFormat.h"

#include <algorithm>
#include <array>
#include <string_view>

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
    platform::Keyboard& keyboard = platform.keyboard;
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

    // The body goes to the file in one piece: when the digits are all made,
    // or when Escape stops them, with every digit made before it.
    const auto rows = static_cast<std::size_t>(std::max(0, int{job.rowsPerPlane}));
    const auto digitsPerRow = static_cast<std::size_t>(std::max(0, int{job.digitsPerRow}));
    std::string body(static_cast<std::size_t>(job.planes) * rows * digitsPerRow, '0');
    std::size_t made = 0;
    const std::array<PlaneRule, 2> fourLevelPlanes = {planeClearing({255, 254}),
                                                      planeClearing({255, 1})};
    const PlaneRule monoPlane = planeClearing({255});
    const std::int64_t columnStep = job.columnStep;
    // One digit of the plane, from the four grid columns that start at the page
    // offset; in the last plane each pixel read is painted black right after.
    auto digitAt = [&video, columnStep](const PlaneRule& rule, std::int64_t offset, bool paint) {
        int digit = 0;
        for (int k = 0; k < 4; ++k, offset += columnStep) {
            const std::uint8_t index = video.peekCanvas(offset);
            if (paint) video.pokeCanvas(offset, 0);
            digit |= rule.bit[index] << k;
        }
        return Digits[digit];
    };
    for (int plane = 0; plane < job.planes; ++plane) {
        const PlaneRule& rule = levels == LevelSet::FourLevels
                                    ? fourLevelPlanes[static_cast<std::size_t>(plane)]
                                    : monoPlane;
        const bool lastPlane = plane == job.planes - 1;
        for (std::int32_t r = 0; r < job.rowsPerPlane; ++r) {
            // Grid column c of row r is page offset (1 + c s) + 320 (1 + r t),
            // unclipped: scheme 4's last digit reads page column 320, which is
            // column 0 of the next page row.
            std::int64_t offset = 1 + 320 * (1 + std::int64_t{r} * job.rowStep);
            for (std::size_t j = 0; j < digitsPerRow; ++j, offset += 4 * columnStep) {
                if (keyboard.pollKey() == EscapeKeyText) {
                    write(std::string_view(body).substr(0, made));
                    result.end = PhaseEnd::Escaped;
                    return result;
                }
                body[made++] =
                    lastPlane ? digitAt(rule, offset, true) : digitAt(rule, offset, false);
            }
        }
    }
    write(body);
    if (result.created) note(files.closeFile());
    return result;
}

}  // namespace pixmar
