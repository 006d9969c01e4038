/*
 * Keeps the text cells, the graphics page and one cursor that both modes share. Printed text goes
 * through putCharacter, which draws at the cursor without moving it; printText then steps the
 * cursor or calls advanceRow, which scrolls on the bottom row. In text mode the sink is told after
 * the cells have changed; in graphics mode it hears of the mode switch alone.
 */
#include "platform/Video.h"

#include <algorithm>
#include <cstring>

#include "platform/Font8x8.h"

namespace pixmar::platform {

namespace {
constexpr int CellPixels = 8;
constexpr int LastTextRow = TextRows - 1;
}  // namespace

void Video::blankText() {
    // Blank cells get attribute 0x07 whatever attribute_ holds, and attribute_ itself stays, so
    // later text still prints in the colours last set.
    for (auto& row : cells_) row.fill(TextCell{' ', 0x07});
    row_ = 0;
    column_ = 0;
}

void Video::setTextMode() {
    mode_ = ScreenMode::Text;
    blankText();
    sink_.modeChanged(mode_);
}

void Video::setGraphicsMode() {
    mode_ = ScreenMode::Graphics;
    canvas_.page.fill(0);
    row_ = 0;
    column_ = 0;
    sink_.modeChanged(mode_);
}

void Video::clearScreen() {
    blankText();
    if (mode_ == ScreenMode::Text) sink_.textCleared();
}

void Video::setCursor(int row, int column) {
    row_ = std::clamp(row, 0, LastTextRow);
    // The limit follows the mode: column 70 stays 70 on the text screen but becomes 63 on the
    // page.
    int last = mode_ == ScreenMode::Text ? TextColumns - 1 : GraphicsLastColumn;
    column_ = std::clamp(column, 0, last);
}

void Video::setTextColour(std::uint8_t foreground, std::uint8_t background) {
    attribute_ = static_cast<std::uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}

void Video::setPaletteEntry(std::uint8_t index, int red, int green, int blue) {
    // The DAC has 6-bit components and ignores the higher bits of what it is given.
    canvas_.palette[index] =
        Rgb6{static_cast<std::uint8_t>(red & 63), static_cast<std::uint8_t>(green & 63),
             static_cast<std::uint8_t>(blue & 63)};
}

void Video::putCharacter(std::uint8_t character) {
    if (mode_ == ScreenMode::Text) {
        cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] =
            TextCell{character, attribute_};
        sink_.textWritten(row_, column_, character, attribute_);
        return;
    }
    // On the page a character fills its cell: glyph pixels in the foreground
    // colour, the rest index 0. Cells from column 40 on start at x = 320 and
    // beyond, which the page address carries into the rows below.
    const Glyph& glyph = glyphFor(character);
    auto foreground = static_cast<std::uint8_t>(attribute_ & 0x0F);
    std::int32_t x0 = column_ * CellPixels;
    std::int32_t y0 = row_ * CellPixels;
    for (int dy = 0; dy < CellPixels; ++dy) {
        std::uint8_t bits = glyph[static_cast<std::size_t>(dy)];
        // A glyph row that does not cross the page's wrap is eight bytes in a row.
        const std::int64_t first = std::int64_t{y0 + dy} * CanvasWidth + x0;
        // For the last cell, row 24 and column 63, the lowest glyph row starts at 199 * 320 + 504
        // = 64184.
        if (first >= 0 && first + CellPixels <= std::int64_t{PageSize}) {
            std::uint8_t* row = canvas_.page.data() + first;
            for (int dx = 0; dx < CellPixels; ++dx)
                row[dx] = (bits & (0x80u >> dx)) != 0 ? foreground : std::uint8_t{0};
            continue;
        }
        for (int dx = 0; dx < CellPixels; ++dx) {
            bool on = (bits & (0x80u >> dx)) != 0;
            canvas_.putPixel(x0 + dx, y0 + dy, on ? foreground : std::uint8_t{0});
        }
    }
}

void Video::scrollUp() {
    if (mode_ == ScreenMode::Text) {
        std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
        // The new row takes the current attribute, unlike blankText.
        cells_.back().fill(TextCell{' ', attribute_});
        return;
    }
    constexpr std::size_t rowBytes = static_cast<std::size_t>(CanvasWidth) * CellPixels;
    // The ranges overlap, hence memmove. Bytes from VisibleBytes on neither move nor get cleared:
    // the lowest glyph row of a character at row 24, column 40 starts at 199 * 320 + 320 = 64000
    // and stays there.
    std::memmove(canvas_.page.data(), canvas_.page.data() + rowBytes, VisibleBytes - rowBytes);
    std::fill(canvas_.page.begin() + (VisibleBytes - rowBytes), canvas_.page.begin() + VisibleBytes,
              0);
}

void Video::advanceRow() {
    column_ = 0;
    bool scrolled = row_ == LastTextRow;
    if (scrolled)
        scrollUp();
    else
        ++row_;
    if (mode_ == ScreenMode::Text) sink_.textLineEnded(scrolled);
}

void Video::printText(std::string_view text) {
    int last = mode_ == ScreenMode::Text ? TextColumns - 1 : GraphicsLastColumn;
    for (char c : text) {
        putCharacter(static_cast<std::uint8_t>(c));
        // The wrap comes right after the last column is written, so 80 characters from column 0
        // already end the row and a following newLine skips one. The equality test relies on
        // column_ never exceeding last: setCursor clamps it and both mode switches reset it.
        if (column_ == last)
            advanceRow();
        else
            ++column_;
    }
}

void Video::newLine() { advanceRow(); }

}  // namespace pixmar::platform
