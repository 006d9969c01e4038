#include "backends/terminal/SixelImage.h"

#include <algorithm>
#include <charconv>

namespace pixmar::platform {

namespace {

void appendNumber(std::string& out, int n) {
    char digits[12];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// A run of `count` equal sixel characters.
void appendRun(std::string& out, char sixel, int count) {
    if (count > 3) {
        out += '!';
        appendNumber(out, count);
        out += sixel;
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

// The start of the image: the raster of screen rows [top, bottom) and a
// register for every colour those rows show, each defined once.
void appendStart(const Canvas& canvas, int scale, int top, int bottom, std::string& out) {
    std::array<bool, 256> used{};
    for (int pageRow = top / scale; pageRow * scale < bottom; ++pageRow) {
        const std::uint8_t* row = canvas.page.data() + pageRow * CanvasWidth;
        for (int x = 0; x < CanvasWidth; ++x) used[row[x]] = true;
    }
    out += "\x1bP0;1;0q\"1;1;";
    appendNumber(out, CanvasWidth * scale);
    out += ';';
    appendNumber(out, bottom - top);
    for (int c = 0; c < 256; ++c) {
        if (!used[static_cast<std::size_t>(c)]) continue;
        const Rgb6 rgb = canvas.palette[static_cast<std::size_t>(c)];
        out += '#';
        appendNumber(out, c);
        out += ";2;";
        appendNumber(out, sixelPercent(rgb.red));
        out += ';';
        appendNumber(out, sixelPercent(rgb.green));
        out += ';';
        appendNumber(out, sixelPercent(rgb.blue));
    }
}

}  // namespace

void SixelEncoder::encode(const Canvas& canvas, int scale, int top, int bottom, std::string& out) {
    scale = std::max(scale, 1);
    top = std::clamp(top, 0, CanvasHeight * scale);
    bottom = std::clamp(bottom, top, CanvasHeight * scale);
    appendStart(canvas, scale, top, bottom, out);
    for (int bandTop = top; bandTop < bottom; bandTop += 6) {
        const std::size_t colours =
            gatherBand(canvas, scale, bandTop, std::min(6, bottom - bandTop));
        appendBand(colours, scale, out);
        out += '-';
    }
    out += "\x1b\\";
}

std::size_t SixelEncoder::gatherBand(const Canvas& canvas, int scale, int bandTop, int rows) {
    // The six bits of every page column, by colour; the colours in the
    // order they first come.
    std::size_t colours = 0;
    int pageRow = -1;
    const std::uint8_t* row = nullptr;
    for (int k = 0; k < rows; ++k) {
        if ((bandTop + k) / scale != pageRow) {
            pageRow = (bandTop + k) / scale;
            row = canvas.page.data() + pageRow * CanvasWidth;
        }
        const auto bit = static_cast<std::uint8_t>(1u << k);
        for (int x = 0; x < CanvasWidth; ++x) {
            const std::uint8_t c = row[x];
            if (!inBand_[c]) {
                inBand_[c] = true;
                bandColours_[colours++] = c;
                first_[c] = static_cast<std::uint16_t>(x);
                last_[c] = static_cast<std::uint16_t>(x);
            }
            first_[c] = std::min(first_[c], static_cast<std::uint16_t>(x));
            last_[c] = std::max(last_[c], static_cast<std::uint16_t>(x));
            bits_[c][static_cast<std::size_t>(x)] |= bit;
        }
    }
    return colours;
}

void SixelEncoder::appendBand(std::size_t colours, int scale, std::string& out) {
    for (std::size_t i = 0; i < colours; ++i) {
        auto& of = bits_[bandColours_[i]];
        if (i > 0) out += '$';
        out += '#';
        appendNumber(out, bandColours_[i]);
        // Runs over the page columns, each page column `scale` wide, from
        // the colour's first column to its last; the columns before are
        // one run of nothing, those after are left out.
        const std::uint8_t c = bandColours_[i];
        const int end = last_[c] + 1;
        if (first_[c] > 0) appendRun(out, '?', first_[c] * scale);
        for (int x = first_[c]; x < end;) {
            int next = x + 1;
            while (next < end &&
                   of[static_cast<std::size_t>(next)] == of[static_cast<std::size_t>(x)])
                ++next;
            appendRun(out, static_cast<char>(63 + of[static_cast<std::size_t>(x)]),
                      (next - x) * scale);
            x = next;
        }
        std::fill(of.begin() + first_[c], of.begin() + end, std::uint8_t{0});
        inBand_[c] = false;
    }
}

}  // namespace pixmar::platform
