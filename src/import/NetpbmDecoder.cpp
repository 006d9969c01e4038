#include "import/NetpbmDecoder.h"

#include <optional>
#include <string_view>

namespace pixmar::imports {

namespace {

bool isSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Holds a view of the file, not a copy, so the bytes must outlive it. The reading methods test
// atEnd() before they look at a byte; skip() does not, so its caller must know that the bytes are
// there.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> f) : f_(f) {}

    // White space and comments, then a decimal number below 2^32; nothing at
    // the end of the file or before anything else.
    std::optional<std::uint32_t> number() {
        skipSpaceAndComments();
        if (atEnd() || !isDigit(f_[pos_])) return std::nullopt;
        std::uint64_t value = 0;
        while (!atEnd() && isDigit(f_[pos_])) {
            value = value * 10 + (f_[pos_++] - '0');
            // Tested after every digit, so value is at most 4294967295 when the next one comes and
            // the multiplication cannot wrap 64 bits.
            if (value > 0xFFFFFFFFu) return std::nullopt;
        }
        return static_cast<std::uint32_t>(value);
    }
    // One plain P1 bit: a single digit, with or without separators.
    std::optional<std::uint32_t> bit() {
        skipSpaceAndComments();
        if (atEnd() || (f_[pos_] != '0' && f_[pos_] != '1')) return std::nullopt;
        // Takes one digit and stops: "101" gives three pixels here, where number() would give one
        // value.
        return static_cast<std::uint32_t>(f_[pos_++] - '0');
    }
    // A PAM header line without its line end; nothing at the end of the file.
    std::optional<std::string_view> line() {
        if (atEnd()) return std::nullopt;
        const std::size_t start = pos_;
        while (!atEnd() && f_[pos_] != '\n') ++pos_;
        std::string_view text(reinterpret_cast<const char*>(f_.data()) + start, pos_ - start);
        // Steps over the line end, which is not part of text. A last line without one is still
        // returned.
        if (!atEnd()) ++pos_;
        return text;
    }
    // The single white-space byte between a raw header and its samples.
    bool oneSpace() {
        // Takes one byte and no more: the first raw sample may itself equal a space or '#', which
        // skipSpaceAndComments would swallow.
        if (atEnd() || !isSpace(f_[pos_])) return false;
        ++pos_;
        return true;
    }
    bool atEnd() const { return pos_ >= f_.size(); }
    std::size_t position() const { return pos_; }
    void skip(std::size_t n) { pos_ += n; }

    // What a reading that found nothing usable means here.
    DecodeOutcome failure() const {
        // Judged by where the last reading stopped, so it has to be asked before the reader moves
        // on.
        return DecodeOutcome::refused(atEnd() ? DecodeProblem::Truncated : DecodeProblem::Corrupt);
    }

private:
    // A comment is left at its '\n', which the next turn takes as white space, so one call passes
    // any mix of blanks and comments.
    void skipSpaceAndComments() {
        while (!atEnd()) {
            if (isSpace(f_[pos_])) {
                ++pos_;
            } else if (f_[pos_] == '#') {
                while (!atEnd() && f_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    std::span<const std::uint8_t> f_;
    std::size_t pos_ = 0;
};

struct Header {
    std::uint32_t width = 0, height = 0, depth = 0, maxValue = 0;
};

// Takes the whole rest of a line as one number. Blanks at both ends go, including the '\r' of a
// CRLF line end; a sign, a second word or an empty rest gives nothing.
std::optional<std::uint32_t> pamValue(std::string_view rest) {
    while (!rest.empty() && isSpace(static_cast<std::uint8_t>(rest.front()))) rest.remove_prefix(1);
    while (!rest.empty() && isSpace(static_cast<std::uint8_t>(rest.back()))) rest.remove_suffix(1);
    // Nine digits make at most 999999999, so v cannot overflow in the loop below.
    if (rest.empty() || rest.size() > 9) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : rest) {
        if (!isDigit(static_cast<std::uint8_t>(c))) return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return v;
}

// The PAM header after "P7" and its line end: KEYWORD value lines up to ENDHDR.
std::optional<Header> pamHeader(Reader& r) {
    Header h;
    while (auto text = r.line()) {
        std::string_view l = *text;
        while (!l.empty() && isSpace(static_cast<std::uint8_t>(l.front()))) l.remove_prefix(1);
        if (l.empty() || l.front() == '#') continue;
        // With '\r' among the separators, a bare ENDHDR before a CRLF line end still matches its
        // keyword.
        const std::size_t split = l.find_first_of(" \t\r");
        const std::string_view key = l.substr(0, split);
        const std::string_view rest =
            split == std::string_view::npos ? std::string_view{} : l.substr(split);
        // The keywords may come in any order, and a repeated one replaces the earlier value. A
        // missing one leaves its field at 0, which for DEPTH is refused at ENDHDR and for MAXVAL
        // by the range test in decodeNetpbm.
        std::uint32_t* field = key == "WIDTH"    ? &h.width
                               : key == "HEIGHT" ? &h.height
                               : key == "DEPTH"  ? &h.depth
                               : key == "MAXVAL" ? &h.maxValue
                                                 : nullptr;
        if (field) {
            auto v = pamValue(rest);
            if (!v) return std::nullopt;
            *field = *v;
        } else if (key == "ENDHDR") {
            // The depth becomes the channel count, and the sample arrays in decodeNetpbm have room
            // for four.
            if (h.depth < 1 || h.depth > 4) return std::nullopt;
            return h;
        } else if (key != "TUPLTYPE") {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The header after the two bytes of the magic number, up to the first sample;
// nothing when it is not whole (Reader::failure says which).
std::optional<Header> readHeader(Reader& r, char kind) {
    if (kind == '7') {
        r.skip(1);
        return pamHeader(r);
    }
    const bool bits = kind == '1' || kind == '4';
    const bool plain = kind == '1' || kind == '2' || kind == '3';
    auto width = r.number();
    auto height = r.number();
    auto maxValue = bits ? std::optional<std::uint32_t>{1} : r.number();
    if (!width || !height || !maxValue) return std::nullopt;
    Header h;
    h.width = *width, h.height = *height, h.maxValue = *maxValue;
    h.depth = kind == '3' || kind == '6' ? 3 : 1;
    // Raw samples begin after exactly one byte of white space.
    if (!plain && !r.oneSpace()) return std::nullopt;
    return h;
}

// The grey of a pixel from its `channels` samples (grey or red, green, blue,
// then alpha where there are two or four), laid on `ground`.
struct SampleGrey {
    std::uint32_t channels;
    std::uint32_t maxValue;
    std::uint8_t ground;
    bool alpha = channels == 2 || channels == 4;
    bool colour = channels >= 3;

    std::uint8_t operator()(const std::uint32_t* s) const {
        std::uint32_t v[4] = {};
        for (std::uint32_t c = 0; c < channels; ++c) v[c] = toEightBits(s[c], maxValue);
        const std::uint32_t a = alpha ? v[channels - 1] : 255;
        return colour ? greyOnGround(v[0], v[1], v[2], a, ground)
                      : greyOnGround(v[0], v[0], v[0], a, ground);
    }
};

// The samples of a plain file (P1, P2, P3) drawn into `picture`; false when
// one is missing or not a number.
bool drawPlain(Reader& r, char kind, const SampleGrey& greyOf, GreyPicture& picture) {
    std::uint32_t s[4] = {};
    for (std::uint8_t& out : picture.grey) {
        for (std::uint32_t c = 0; c < greyOf.channels; ++c) {
            auto v = kind == '1' ? r.bit() : r.number();
            if (!v) return false;
            s[c] = kind == '1' ? 1 - *v : *v;  // 1 is black
        }
        out = greyOf(s);
    }
    return true;
}

// A raw P4's bits, each row whole bytes, the leftmost pixel in the highest bit.
void drawRawBits(const std::uint8_t* in, const Header& h, GreyPicture& picture) {
    const std::uint64_t rawRowBytes = (std::uint64_t{h.width} + 7) / 8;
    for (std::uint64_t y = 0; y < h.height; ++y)
        for (std::uint64_t x = 0; x < h.width; ++x) {
            const std::uint32_t bit = (in[y * rawRowBytes + x / 8] >> (7 - x % 8)) & 1u;
            picture.grey[y * h.width + x] = bit ? 0 : 255;
        }
}

// Raw samples of one byte, or of two with the high byte first.
void drawRawSamples(const std::uint8_t* in, std::uint64_t sampleBytes, const SampleGrey& greyOf,
                    GreyPicture& picture) {
    std::uint32_t s[4] = {};
    for (std::uint8_t& out : picture.grey) {
        for (std::uint32_t c = 0; c < greyOf.channels; ++c) {
            s[c] = sampleBytes == 2 ? static_cast<std::uint32_t>(in[0] << 8 | in[1]) : in[0];
            in += sampleBytes;
        }
        out = greyOf(s);
    }
}

}  // namespace

DecodeOutcome decodeNetpbm(std::span<const std::uint8_t> f, std::uint8_t ground) {
    if (f.size() < 3 || f[0] != 'P' || f[1] < '1' || f[1] > '7' || !isSpace(f[2]))
        return DecodeOutcome::refused(DecodeProblem::Corrupt);
    const char kind = static_cast<char>(f[1]);
    const bool plain = kind == '1' || kind == '2' || kind == '3';
    Reader r(f);
    r.skip(2);
    const std::optional<Header> header = readHeader(r, kind);
    if (!header) return r.failure();
    const Header& h = *header;
    if (h.maxValue < 1 || h.maxValue > 65535)
        return DecodeOutcome::refused(DecodeProblem::UnsupportedMaxValue, h.maxValue);
    if (DecodeFailure size = sizeProblem(h.width, h.height, decodeBytes(h.width, h.height, 1));
        size.failed())
        return DecodeOutcome{{}, size};
    // Every sample takes at least one byte (a raw P4 pixel an eighth of one),
    // so a file too short for its dimensions is refused before the picture is
    // allocated.
    const std::size_t start = r.position();
    const std::size_t available = f.size() - start;
    const std::uint64_t pixels = std::uint64_t{h.width} * h.height;
    const std::uint64_t sampleBytes = h.maxValue > 255 ? 2 : 1;
    const std::uint64_t rawRowBytes = (std::uint64_t{h.width} + 7) / 8;
    const std::uint64_t leastBytes = kind == '4' ? rawRowBytes * h.height
                                     : plain     ? pixels * h.depth
                                                 : pixels * h.depth * sampleBytes;
    if (leastBytes > available) return DecodeOutcome::refused(DecodeProblem::Truncated);

    GreyPicture picture =
        whitePicture(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height));
    const SampleGrey greyOf{h.depth, h.maxValue, ground};
    if (plain) {
        if (!drawPlain(r, kind, greyOf, picture)) return r.failure();
    } else if (kind == '4') {
        drawRawBits(f.data() + start, h, picture);
    } else {
        drawRawSamples(f.data() + start, sampleBytes, greyOf, picture);
    }
    return DecodeOutcome{std::move(picture), {}};
}

}  // namespace pixmar::imports
