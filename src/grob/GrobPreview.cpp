/*
 * Turns a finished GROB file back into a picture and saves that picture as an enlarged grey PNG.
 * The output is reopened by name, its length is checked against what the job should have produced,
 * and its text form is parsed, a binary object being converted to text first. The parsed planes
 * are summed into one grey byte per pixel, enlarged and encoded. The services object handles one
 * file at a time here, so the output is closed before the PNG is created. A failure at any step
 * ends the work with a message, and an empty result means success.
 */
#include "grob/GrobPreview.h"

#include <string_view>

#include "base/Texts.h"
#include "grob/PngWriter.h"

namespace pixmar {

namespace {

constexpr std::string_view ObjectStart = "%%HP: T(3)A(D)F(.);\rGROB ";
constexpr int MaxDimension = 2048;  // far above any GROB the programs write

// A decimal number of 1 to 4 digits without a leading zero, then one blank.
std::optional<int> numberAt(std::span<const std::uint8_t> file, std::size_t& at) {
    // At most four digits are taken, so "12345 " stops at the 5, which is not a blank, and is
    // refused. On success `at` stands just past the blank, where the next number or the body
    // begins.
    int value = 0;
    std::size_t digits = 0;
    while (at < file.size() && file[at] >= '0' && file[at] <= '9' && digits < 4) {
        // This refuses a lone "0" as well, so an accepted width or height is at least 1.
        if (digits == 0 && file[at] == '0') return std::nullopt;
        value = value * 10 + (file[at] - '0');
        ++at;
        ++digits;
    }
    if (digits == 0 || at >= file.size() || file[at] != ' ') return std::nullopt;
    ++at;
    return value;
}

int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<GrobPicture> readGrobPicture(std::span<const std::uint8_t> file, int planes) {
    if (planes != 1 && planes != 2) return std::nullopt;
    // The length is tested first because std::equal would read past the end of a shorter file.
    if (file.size() < ObjectStart.size() ||
        !std::equal(ObjectStart.begin(), ObjectStart.end(), file.begin()))
        return std::nullopt;
    std::size_t at = ObjectStart.size();
    const std::optional<int> width = numberAt(file, at);
    const std::optional<int> heightField = numberAt(file, at);
    if (!width || !heightField || *width > MaxDimension || *heightField > MaxDimension ||
        *heightField % planes != 0)
        return std::nullopt;

    // Each row is a whole number of bytes: two digits per 8 pixels.
    const auto digitsPerRow = static_cast<std::size_t>((*width + 7) / 8 * 2);
    const auto body = file.subspan(at);
    // The exact match keeps every body index in the loops below within bounds.
    if (body.size() != digitsPerRow * static_cast<std::size_t>(*heightField)) return std::nullopt;
    // Checked before any drawing, since the -1 of a bad digit would read as four set bits.
    for (std::uint8_t c : body)
        if (hexValue(c) < 0) return std::nullopt;

    GrobPicture picture;
    picture.width = *width;
    picture.height = *heightField / planes;
    // Darkness of each pixel: 2 for the dark (first) plane, 1 for the light
    // one; one plane alone counts 3, black.
    const auto pixels =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    std::vector<int> darkness(pixels, 0);
    for (int plane = 0; plane < planes; ++plane) {
        const int weight = planes == 1 ? 3 : plane == 0 ? 2 : 1;
        for (int y = 0; y < picture.height; ++y) {
            // The planes are stacked, so the second one starts picture.height rows into the body.
            const std::size_t row =
                (static_cast<std::size_t>(plane) * static_cast<std::size_t>(picture.height) +
                 static_cast<std::size_t>(y)) *
                digitsPerRow;
            for (int x = 0; x < picture.width; ++x) {
                // Pixel x = 5 is bit 1 of the row's digit 1.
                const int digit = hexValue(body[row + static_cast<std::size_t>(x / 4)]);
                // The leftmost pixel of each four is bit 0.
                if ((digit >> (x % 4)) & 1)
                    darkness[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                             static_cast<std::size_t>(x)] += weight;
            }
        }
    }
    picture.grey.resize(pixels);
    // Darkness runs from 0 to 3, so the greys are 255, 170, 85 and 0 and the byte cannot
    // underflow.
    for (std::size_t i = 0; i < pixels; ++i)
        picture.grey[i] = static_cast<std::uint8_t>(255 - 85 * darkness[i]);
    return picture;
}

GrobPicture scaledPicture(const GrobPicture& picture, int factor) {
    GrobPicture out;
    out.width = picture.width * factor;
    out.height = picture.height * factor;
    out.grey.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    // Integer division picks the source pixel: with factor 3, columns 0 to 2 read column 0 and
    // columns 3 to 5 read column 1.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.grey.push_back(picture.grey[static_cast<std::size_t>(y / factor) *
                                                static_cast<std::size_t>(picture.width) +
                                            static_cast<std::size_t>(x / factor)]);
    return out;
}

std::string previewFileName(const std::string& outputName) { return outputName + ".png"; }

std::optional<std::string> writeGrobPreview(const GrobJob& job, platform::Files& files) {
    const std::string pngName = previewFileName(job.outputName);

    // The file as written, read back by its name.
    platform::FileError opened = files.openExisting(job.outputName);
    if (opened != platform::FileError::None)
        return texts::cannotReadBackOutput(job.outputName, texts::fileErrorReason(opened));
    const std::uint64_t size = files.size();
    std::optional<GrobPicture> picture;
    // A wrong length leaves `picture` empty, so nothing is allocated or read, and the check after
    // the close reports it.
    if (size == grobFileBytes(job)) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        files.seekTo(0);
        for (std::uint8_t& b : bytes) b = files.readByte();
        // `text` lives only as long as this if statement; the picture keeps its own grey bytes, so
        // nothing refers to it afterwards.
        if (!job.binary)
            picture = readGrobPicture(bytes, job.planes);
        else if (const std::optional<std::string> text = textOfBinaryGrob(bytes))
            picture = readGrobPicture(
                {reinterpret_cast<const std::uint8_t*>(text->data()), text->size()}, job.planes);
    }
    files.closeFile();
    if (!picture || picture->width < 1 || picture->height < 1)
        return texts::cannotReadBackOutput(job.outputName, texts::NotTheFileWritten);

    const GrobPicture shown = scaledPicture(*picture, PreviewScale);
    const std::vector<std::uint8_t> png =
        encodeGreyPng(static_cast<std::uint32_t>(shown.width),
                      static_cast<std::uint32_t>(shown.height), shown.grey);

    // A PNG name that leads to the output (a link) would destroy it.
    if (files.sameFile(job.outputName, pngName))
        return texts::previewIsTheOutput(pngName, job.outputName);
    platform::FileError created = files.createFile(pngName);
    if (created != platform::FileError::None) return texts::cannotCreateOutput(pngName, created);
    platform::FileError written = files.writeBytes(png);
    // The close is made even after a failed write, and its error counts only when the write itself
    // succeeded, so the first failure is the one reported.
    platform::FileError closed = files.closeFile();
    if (written == platform::FileError::None) written = closed;
    if (written != platform::FileError::None)
        return texts::previewWriteFailed(pngName, job.outputName, written, files.outputInPlace());
    return std::nullopt;
}

}  // namespace pixmar
