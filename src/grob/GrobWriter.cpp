#include "grob/GrobWriter.h"

#include "base/TextFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pixmar {

namespace {

constexpr std::string_view TransferHeader = "%%HP: T(3)A(D)F(.);";
constexpr char Digits[] = "0123456789ABCDEF";
constexpr std::string_view BinaryHeader = "HPHP48-E";
constexpr std::uint32_t GrobProlog = 0x02B1E;

std::uint32_t bodyNibbles(const GrobJob& job) {
    return static_cast<std::uint32_t>(job.planes) *
           static_cast<std::uint32_t>(std::max(0, int{job.rowsPerPlane})) *
           static_cast<std::uint32_t>(std::max(0, int{job.digitsPerRow}));
}

int nibbleOf(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// The bit that each palette index gives in a plane: 0 for the plane's clear
// indexes (one or two of them), 1 for every other.
struct PlaneRule {
    std::uint8_t clear = 255;
    std::uint8_t alsoClear = 255;
    unsigned bit(std::uint8_t index) const { return index != clear && index != alsoClear; }
};

// The bits of eight pixels at once, pixel k in byte k of `pixels`: bit k of
// the result is the bit of pixel k. `clear` and `alsoClear` hold the clear
// indexes in each of their bytes. A byte XORed with a clear index is 0 where
// the pixel has it; ((x & 7F) + 7F) | x has its high bit set exactly where x
// is not 0, with no carry from byte to byte; the multiplication gathers the
// eight high bits, byte k's to bit 56 + k.
std::uint8_t eightBits(std::uint64_t pixels, std::uint64_t clear, std::uint64_t alsoClear) {
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Fu;
    constexpr std::uint64_t High = 0x8080808080808080u;
    auto notZero = [](std::uint64_t x) { return (((x & Low7) + Low7) | x) & High; };
    const std::uint64_t set = notZero(pixels ^ clear) & notZero(pixels ^ alsoClear);
    return static_cast<std::uint8_t>(((set >> 7) * 0x0102040810204080u) >> 56);
}

// `count` digits of a plane from the four grid columns of each, `columnStep`
// apart, that start at page offset `first`; with `paint` (the last plane) each
// pixel is painted 0 right after it is read. Every offset is inside the page.
// With columns at least one apart no pixel is read twice: two digits are then
// made at once from their eight pixels, which are painted after.
template <bool paint>
char* pageDigits(std::uint8_t* page, std::int64_t first, std::int64_t columnStep, std::size_t count,
                 const PlaneRule& rule, char* out) {
    auto at = static_cast<std::ptrdiff_t>(first);
    const auto step = static_cast<std::ptrdiff_t>(columnStep);
    // In locals: a digit written may, for all the compiler can tell, change
    // the rule.
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    const std::uint64_t clear = Ones * rule.clear;
    const std::uint64_t alsoClear = Ones * rule.alsoClear;
    std::size_t j = 0;
    auto twoDigits = [&out](std::uint8_t bits) {
        out[0] = Digits[bits & 0xF];
        out[1] = Digits[bits >> 4];
        out += 2;
    };
    if (step == 1 && std::endian::native == std::endian::little) {
        for (; j + 2 <= count; j += 2, at += 8) {
            std::uint64_t pixels = 0;
            std::memcpy(&pixels, page + at, sizeof pixels);
            if constexpr (paint) std::memset(page + at, 0, sizeof pixels);
            twoDigits(eightBits(pixels, clear, alsoClear));
        }
    } else if (step >= 1) {
        for (; j + 2 <= count; j += 2, at += 8 * step) {
            std::uint64_t pixels = 0;
            for (std::ptrdiff_t k = 0; k < 8; ++k) {
                pixels |= std::uint64_t{page[at + k * step]} << (8 * k);
                if constexpr (paint) page[at + k * step] = 0;
            }
            twoDigits(eightBits(pixels, clear, alsoClear));
        }
    }
    for (; j < count; ++j) {
        unsigned digit = 0;
        for (unsigned k = 0; k < 4; ++k, at += step) {
            const std::uint8_t index = page[at];
            if constexpr (paint) page[at] = 0;
            digit |= rule.bit(index) << k;
        }
        *out++ = Digits[digit];
    }
    return out;
}

// The same from any offset: each read and paint wraps at the end of the page.
char* wrappedDigits(platform::Video& video, std::int64_t offset, std::int64_t columnStep,
                    std::size_t count, const PlaneRule& rule, bool paint, char* out) {
    for (std::size_t j = 0; j < count; ++j) {
        unsigned digit = 0;
        for (unsigned k = 0; k < 4; ++k, offset += columnStep) {
            const std::uint8_t index = video.peekCanvas(offset);
            if (paint) video.pokeCanvas(offset, 0);
            digit |= rule.bit(index) << k;
        }
        *out++ = Digits[digit];
    }
    return out;
}

// The text form's two lines before its digits: the transfer header and its
// CR, then the object line "GROB width height ".
std::string textLines(std::int64_t width, std::int64_t height) {
    std::string text(TransferHeader);
    text += '\r';
    text += "GROB " + std::to_string(width) + ' ' + std::to_string(height) + ' ';
    return text;
}

// What the digits of one plane are read from, and how.
struct PlaneSource {
    platform::Video& video;
    const PlaneRule& rule;
    bool lastPlane;  // each pixel is painted 0 right after it is read
};

// The digits of grid row `r` of a plane, written at `out` and `out` moved past
// them, with one key poll before each digit. False when Escape stops them;
// `out` is then past the digits made before it.
bool rowDigits(const GrobJob& job, const PlaneSource& source, std::int32_t r,
               platform::Keyboard& keyboard, char*& out) {
    const auto digitsPerRow = static_cast<std::size_t>(std::max(0, int{job.digitsPerRow}));
    const std::int64_t columnStep = job.columnStep;
    const std::int64_t rowSpan = (4 * static_cast<std::int64_t>(digitsPerRow) - 1) * columnStep;
    std::uint8_t* const page = source.video.canvas().page.data();
    // Grid column c of row r is page offset (1 + c s) + 320 (1 + r t),
    // unclipped: scheme 4's last digit reads page column 320, which is
    // column 0 of the next page row.
    const std::int64_t rowOffset = 1 + platform::CanvasWidth * (1 + std::int64_t{r} * job.rowStep);
    // A row that lies inside the page is read from it directly; one
    // whose offsets leave it wraps them at every read.
    const std::int64_t rowEnd = rowOffset + rowSpan;
    const bool inPage = std::min(rowOffset, rowEnd) >= 0 &&
                        std::max(rowOffset, rowEnd) < std::int64_t{platform::PageSize};
    const PlaneRule& rule = source.rule;
    auto digits = [&](std::size_t from, std::size_t count) {
        const std::int64_t offset = rowOffset + 4 * columnStep * static_cast<std::int64_t>(from);
        if (inPage && source.lastPlane)
            out = pageDigits<true>(page, offset, columnStep, count, rule, out);
        else if (inPage)
            out = pageDigits<false>(page, offset, columnStep, count, rule, out);
        else
            out =
                wrappedDigits(source.video, offset, columnStep, count, rule, source.lastPlane, out);
    };
    // One poll before each digit. Those that can only count down give
    // nothing: their digits are made in a run and the polls counted
    // after it; the one that may see a key is made alone.
    const std::uint64_t stop = keyboard.pollEach(
        0, digitsPerRow,
        [&](std::uint64_t from, std::uint64_t to) {
            digits(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
            return to;
        },
        [&](std::uint64_t at) {
            if (keyboard.pollKey() == EscapeKeyText) return false;
            digits(static_cast<std::size_t>(at), 1);
            return true;
        });
    return stop >= digitsPerRow;
}

}  // namespace

std::string makeGrobFileName(const std::string& pictureName, bool binary) {
    std::string name = pictureName;
    std::size_t slash = name.rfind('/');
    for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < name.size(); ++i)
        if (name[i] == '_' || name[i] == '-') name[i] = '$';
    return name + (binary ? ".hp" : ".gfx");
}

GrobJob makeGrobJob(const RunContext& run) {
    GrobJob job;
    job.binary = run.options.binaryObject;
    job.outputName =
        makeGrobFileName(run.outputStem.empty() ? run.pictureName : run.outputStem, job.binary);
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
    if (job.binary)
        return static_cast<std::uint32_t>(BinaryHeader.size()) + (bodyNibbles(job) + 20 + 1) / 2;
    const auto digits = static_cast<std::uint32_t>(job.planes) *
                        static_cast<std::uint32_t>(job.rowsPerPlane) *
                        static_cast<std::uint32_t>(job.digitsPerRow);
    return static_cast<std::uint32_t>(textLines(job.declaredWidth, job.heightField).size()) +
           digits;
}

GrobResult writeGrobFile(const GrobJob& job, LevelSet levels, platform::Platform& platform) {
    platform::Files& files = platform.files;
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

    // The file goes out in one piece, its two lines then the body: when the
    // digits are all made, or when Escape stops them, with every digit made
    // before it.
    std::string text = textLines(job.declaredWidth, job.heightField);
    const std::size_t bodyAt = text.size();
    const auto rows = static_cast<std::size_t>(std::max(0, int{job.rowsPerPlane}));
    const auto digitsPerRow = static_cast<std::size_t>(std::max(0, int{job.digitsPerRow}));
    text.resize(bodyAt + static_cast<std::size_t>(job.planes) * rows * digitsPerRow, '0');
    char* const textStart = text.data();
    char* out = textStart + bodyAt;
    const std::array<PlaneRule, 2> fourLevelPlanes = {PlaneRule{255, 254}, PlaneRule{255, 1}};
    const PlaneRule monoPlane{255, 255};
    for (int plane = 0; plane < job.planes; ++plane) {
        const PlaneRule& rule = levels == LevelSet::FourLevels
                                    ? fourLevelPlanes[static_cast<std::size_t>(plane)]
                                    : monoPlane;
        const PlaneSource source{platform.video, rule, plane == job.planes - 1};
        for (std::int32_t r = 0; r < job.rowsPerPlane; ++r) {
            if (!rowDigits(job, source, r, platform.keyboard, out)) {
                const std::string_view made(textStart, static_cast<std::size_t>(out - textStart));
                write(job.binary ? binaryGrobObject(job, made.substr(bodyAt)) : made);
                result.end = PhaseEnd::Escaped;
                return result;
            }
        }
    }
    if (job.binary)
        write(binaryGrobObject(job, std::string_view(text).substr(bodyAt)));
    else
        write(text);
    if (result.created) note(files.closeFile());
    return result;
}

std::string binaryGrobObject(const GrobJob& job, std::string_view digits) {
    std::string out(BinaryHeader);
    bool high = false;  // the next nibble goes into the high half of the last byte
    auto nibble = [&](unsigned n) {
        if (high)
            out.back() = static_cast<char>(static_cast<unsigned char>(out.back()) | (n << 4));
        else
            out += static_cast<char>(n);
        high = !high;
    };
    auto field = [&](std::uint32_t value) {
        for (int i = 0; i < 5; ++i, value >>= 4) nibble(value & 0xF);
    };
    field(GrobProlog);
    field(15 + bodyNibbles(job));
    field(static_cast<std::uint32_t>(std::max(0, int{job.heightField})));
    field(static_cast<std::uint32_t>(std::max(0, int{job.declaredWidth})));
    for (char digit : digits) nibble(static_cast<unsigned>(nibbleOf(digit)));
    return out;  // an odd last nibble leaves the high half 0
}

std::optional<std::string> textOfBinaryGrob(std::span<const std::uint8_t> file) {
    if (file.size() < BinaryHeader.size() + 10 ||
        !std::equal(BinaryHeader.begin(), BinaryHeader.end(), file.begin()))
        return std::nullopt;
    const std::span<const std::uint8_t> object = file.subspan(BinaryHeader.size());
    auto nibbleAt = [&](std::size_t i) -> unsigned {
        return i % 2 == 0 ? object[i / 2] & 0xFu : object[i / 2] >> 4;
    };
    auto field = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 5; i-- > 0;) value = value << 4 | nibbleAt(at + i);
        return value;
    };
    const std::uint32_t length = field(5), height = field(10), width = field(15);
    if (field(0) != GrobProlog || length < 15) return std::nullopt;
    const std::size_t body = length - 15;
    if (object.size() != (20 + body + 1) / 2 || body != std::size_t{height} * ((width + 7) / 8 * 2))
        return std::nullopt;
    std::string text = textLines(width, height);
    for (std::size_t i = 0; i < body; ++i) text += Digits[nibbleAt(20 + i)];
    return text;
}

}  // namespace pixmar
