// Video services: the 80 x 25 colour text screen and the 320 x 200 graphics page.
//
// Video owns the memory both modes draw into and keeps the rules of the PC
// screen (cursor, wrap after the last column, scroll at row 24, 8 x 8 character
// cells on the page). A back end sees it through a VideoSink: it is told about
// mode switches and about text written in text mode, and it scans out the page
// and the palette itself whenever it presents a frame.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/Canvas.h"

namespace pixmar::platform {

enum class ScreenMode { Text, Graphics };

inline constexpr int TextColumns = 80;
inline constexpr int TextRows = 25;
inline constexpr int GraphicsLastColumn = 63;  // the cursor wraps after column 63 on the page

struct TextCell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;  // 16 * background + foreground
    friend bool operator==(const TextCell&, const TextCell&) = default;
};

using TextCells = std::array<std::array<TextCell, TextColumns>, TextRows>;

// What a back end hears from Video. Every call comes from the one program
// thread, in program order. Text events are sent in text mode only: in graphics
// mode text is drawn into the page and the back end sees it when it scans out.
class VideoSink {
public:
    virtual ~VideoSink() = default;
    // The mode has switched; for Text the screen is blank with the cursor at 0, 0.
    virtual void modeChanged(ScreenMode mode) = 0;
    // The text screen has been blanked (clearScreen).
    virtual void textCleared() = 0;
    // One character has been written at row, column in the given attribute.
    virtual void textWritten(int row, int column, std::uint8_t character,
                             std::uint8_t attribute) = 0;
    // The cursor has gone to column 0 of the next row (new line or wrap);
    // scrolled is true when the screen scrolled up instead of the cursor moving down.
    virtual void textLineEnded(bool scrolled) = 0;
};

class Video final {
public:
    explicit Video(VideoSink& sink) : sink_(sink) {}

    void setTextMode();
    void setGraphicsMode();
    void clearScreen();
    void setCursor(int row, int column);
    void setTextColour(std::uint8_t foreground, std::uint8_t background);
    void printText(std::string_view text);
    void newLine();
    // The DAC keeps the low 6 bits of each component.
    void setPaletteEntry(std::uint8_t index, int red, int green, int blue);

    void putPixel(std::int32_t x, std::int32_t y, std::uint8_t value) {
        canvas_.putPixel(x, y, value);
    }
    std::uint8_t getPixel(std::int32_t x, std::int32_t y) const { return canvas_.getPixel(x, y); }
    void pokeCanvas(std::int64_t offset, std::uint8_t value) { canvas_.poke(offset, value); }
    std::uint8_t peekCanvas(std::int64_t offset) const { return canvas_.peek(offset); }

    ScreenMode mode() const { return mode_; }
    const Canvas& canvas() const { return canvas_; }
    Canvas& canvas() { return canvas_; }
    const TextCells& textCells() const { return cells_; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    std::uint8_t textAttribute() const { return attribute_; }

private:
    void blankText();
    void putCharacter(std::uint8_t character);
    void advanceRow();
    void scrollUp();

    VideoSink& sink_;
    ScreenMode mode_ = ScreenMode::Text;
    Canvas canvas_;
    TextCells cells_{};
    int row_ = 0;
    int column_ = 0;
    std::uint8_t attribute_ = 0x07;
};

}  // namespace pixmar::platform
