// The PNG writer, read back by ImageMagick, and the GROB picture that "/v"
// writes with it: a ".gfx" read back as the calculator shows it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "grob/GrobPreview.h"
#include "grob/PngWriter.h"
#include "support/TestPlatform.h"

namespace pixmar {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Checksums, MatchZlib) {
    const std::vector<std::uint8_t> ones(100000, 0xFF);
    // Reference values from zlib (Python's zlib.crc32 and zlib.adler32).
    EXPECT_EQ(crc32({}), 0u);
    EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(bytesOf("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    EXPECT_EQ(crc32(ones), 0x68C6CEC4u);
    EXPECT_EQ(adler32({}), 1u);
    EXPECT_EQ(adler32(bytesOf("Wikipedia")), 0x11E60398u);
    // Both sums pass the modulus 65521 many times over.
    EXPECT_EQ(adler32(ones), 0x149A302Cu);
}

#ifdef PIXMAR_CONVERT
// The grey bytes that ImageMagick reads from a PNG file; its complaints, if
// any, in `complaints`.
std::vector<std::uint8_t> decodedByImageMagick(const std::vector<std::uint8_t>& png,
                                               std::string& complaints) {
    const fs::path dir = fs::temp_directory_path() / ("pixmar-png-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "x.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    const std::string command =
        std::string("'") + PIXMAR_CONVERT + "' '" + (dir / "x.png").string() +
        "' -depth 8 'gray:" + (dir / "x.gray").string() + "' 2>'" + (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream err(dir / "err");
    complaints.assign(std::istreambuf_iterator<char>(err), {});
    if (status != 0) complaints += " (exit status " + std::to_string(status) + ")";
    std::ifstream in(dir / "x.gray", std::ios::binary);
    std::vector<std::uint8_t> grey{std::istreambuf_iterator<char>(in), {}};
    fs::remove_all(dir);
    return grey;
}

TEST(GreyPng, ImageMagickReadsBackEveryPixel) {
    struct Case {
        std::uint32_t width, height;
        const char* why;
    } cases[] = {
        {1, 1, "the smallest picture"},
        {3, 2, "rows of an odd width"},
        {254, 257, "filter bytes and pixels fill exactly one stored block: 255 x 257 = 65535"},
        {254, 258, "one byte more than a stored block holds"},
        {954, 594, "the largest preview, scheme 4, in nine blocks"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pixels(std::size_t{c.width} * c.height);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>((i * 7 + i / c.width * 13) & 0xFF);
        std::string complaints;
        EXPECT_EQ(decodedByImageMagick(encodeGreyPng(c.width, c.height, pixels), complaints),
                  pixels)
            << c.why;
        EXPECT_EQ(complaints, "") << c.why;
    }
}
#endif

TEST(GreyPng, ChunksAndStoredBlocksAsLaidOut) {
    // 2 x 1 pixels: the rows are 00 10 20 (filter byte, two pixels).
    const std::vector<std::uint8_t> png =
        encodeGreyPng(2, 1, std::vector<std::uint8_t>{0x10, 0x20});
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8), signature);
    // Walk the chunks: each CRC covers its type and data.
    std::vector<std::string> types;
    std::vector<std::vector<std::uint8_t>> data;
    std::size_t at = 8;
    auto big = [&](std::size_t i) {
        return std::uint32_t{png[i]} << 24 | std::uint32_t{png[i + 1]} << 16 |
               std::uint32_t{png[i + 2]} << 8 | png[i + 3];
    };
    while (at + 12 <= png.size()) {
        const std::uint32_t length = big(at);
        ASSERT_LE(at + 12 + length, png.size());
        types.emplace_back(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        data.emplace_back(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        EXPECT_EQ(big(at + 8 + length),
                  crc32(std::span(png).subspan(at + 4, std::size_t{length} + 4)))
            << types.back();
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    ASSERT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Width 2, height 1, 8 bits of grey, no interlace.
    EXPECT_EQ(data[0], (std::vector<std::uint8_t>{0, 0, 0, 2, 0, 0, 0, 1, 8, 0, 0, 0, 0}));
    // zlib header, one final stored block of 3 bytes (LEN 3, NLEN FFFC), the
    // rows, and their Adler-32: a = 1 + 0x30 = 0x31, b = 1 + 0x11 + 0x31 = 0x43.
    EXPECT_EQ(data[1], (std::vector<std::uint8_t>{0x78, 0x01, 0x01, 0x03, 0x00, 0xFC, 0xFF, 0x00,
                                                  0x10, 0x20, 0x00, 0x43, 0x00, 0x31}));
    EXPECT_TRUE(data[2].empty());
}

// A ".gfx" of width 5 (one byte, two digits a row) with the given body.
std::vector<std::uint8_t> smallGrob(int heightField, std::string_view body) {
    return bytesOf("%%HP: T(3)A(D)F(.);\rGROB 5 " + std::to_string(heightField) + " " +
                   std::string(body));
}

TEST(GrobPicture, ShowsTheGreysTheCalculatorShows) {
    // One plane: digit 5 sets pixels 0 and 2 (bit 0 is the leftmost), digit 1
    // sets pixel 4; the spare columns 5 to 7 are not shown.
    auto mono = readGrobPicture(smallGrob(1, "51"), 1);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->width, 5);
    EXPECT_EQ(mono->height, 1);
    EXPECT_EQ(mono->grey, (std::vector<std::uint8_t>{0, 255, 0, 255, 0}));

    // Two planes, dark then light. Dark row 3 (pixels 0, 1), light row 5
    // (pixels 0, 2): black, dark grey, light grey, white. The light plane's
    // 8 sets pixel 7, a spare one: nothing shown changes.
    auto four = readGrobPicture(smallGrob(2, "3058"), 2);
    ASSERT_TRUE(four);
    EXPECT_EQ(four->height, 1);
    EXPECT_EQ(four->grey, (std::vector<std::uint8_t>{0, 85, 170, 255, 255}));

    const GrobPicture big = scaledPicture(*four, 3);
    EXPECT_EQ(big.width, 15);
    EXPECT_EQ(big.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 15; ++x)
            EXPECT_EQ(big.grey[static_cast<std::size_t>(y * 15 + x)],
                      four->grey[static_cast<std::size_t>(x / 3)])
                << x << ", " << y;
}

TEST(GrobPicture, AnythingButAWholeGrobIsNotRead) {
    struct Case {
        std::vector<std::uint8_t> file;
        int planes;
        const char* why;
    } cases[] = {
        {smallGrob(1, "5"), 1, "a digit short"},
        {smallGrob(1, "512"), 1, "a digit too many"},
        {smallGrob(1, "5g"), 1, "not a digit"},
        {smallGrob(1, "5f"), 1, "a lowercase digit, which the writer never writes"},
        {smallGrob(3, "000000"), 2, "a height that two planes do not share"},
        {smallGrob(1, "51"), 3, "three planes"},
        {bytesOf("%%HP: T(3)A(D)F(.);\nGROB 5 1 51"), 1, "a line feed after the header"},
        {bytesOf("%%HP: T(3)A(D)F(.);\rGROB 05 1 51"), 1, "a leading zero"},
        {bytesOf("%%HP: T(3)A(D)F(.);\rGROB 5 1"), 1, "no blank after the height"},
        {bytesOf("%%HP: T(3)A(D)F(.);\rGROB 99999 1 "), 1, "a width no GROB here has"},
        {{}, 1, "nothing"},
    };
    for (const Case& c : cases) EXPECT_FALSE(readGrobPicture(c.file, c.planes)) << c.why;
}

TEST(GrobPreview, ReadsTheWrittenFileBack) {
    GrobJob job;
    job.outputName = "photo.gfx";
    job.declaredWidth = 5;
    job.rowsPerPlane = 1;
    job.digitsPerRow = 2;
    job.planes = 1;
    job.heightField = 1;

    testing::TestPlatform t;
    t.disk["photo.gfx"] = smallGrob(1, "51");
    EXPECT_EQ(writeGrobPreview(job, t.platform().files), std::nullopt);
    // 15 x 3 pixels, decoded with the same rules as above.
    const std::vector<std::uint8_t>& png = t.disk.at("photo.gfx.png");
    EXPECT_EQ(png,
              encodeGreyPng(15, 3, scaledPicture(*readGrobPicture(smallGrob(1, "51"), 1), 3).grey));

    // A file that is not the one written (cut short, say) gives no picture.
    testing::TestPlatform cut;
    cut.disk["photo.gfx"] = smallGrob(1, "5");
    std::optional<std::string> failure = writeGrobPreview(job, cut.platform().files);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("Impossible de relire le fichier \u00AB photo.gfx \u00BB"),
              std::string::npos)
        << *failure;
    EXPECT_FALSE(cut.disk.count("photo.gfx.png"));

    testing::TestPlatform missing;
    failure = writeGrobPreview(job, missing.platform().files);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("introuvable"), std::string::npos) << *failure;
}

}  // namespace
}  // namespace pixmar
