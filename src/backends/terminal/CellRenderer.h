// The graphics page drawn on a terminal with half-block cells.
//
// Each character cell shows two picture pixels, one above the other: an upper
// half block (U+2580) in the top pixel's colour on the bottom pixel's colour,
// or a blank in the background colour when both are the same. Terminal cells
// are about twice as high as wide, so these pixels are about square, and the
// picture keeps the 4:3 shape of the screen it was made for: a picture of
// W cells across is 3W/8 cells high. It is centred in the terminal above the
// last row, which is kept for a status line. A question that needs two rows
// takes the row above as well; only when the picture reaches down to that row
// is it fitted again above both.
//
// A picture pixel that covers several page pixels shows their average colour,
// except that a page pixel in the HighlightColour wins: the adjustment phase
// marks the value it asks about in that red, and the mark must not vanish in
// an average however small the terminal is.
//
// A frame is the bytes that bring the terminal from the last frame to the
// canvas: cells whose colours did not change are not sent, colours only when
// they change, the whole inside synchronized output (CSI ? 2026 h ... l) so that
// the terminal shows it at once. An unchanged page gives no bytes at all.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backends/common/Rect.h"
#include "platform/Canvas.h"
#include "platform/Keyboard.h"

namespace pixmar::platform {

enum class ColourDepth {
    TrueColour,  // 24-bit SGR colours
    Colours256,  // the 6 x 6 x 6 cube and grey ramp of 256-colour terminals
    Colours16,   // 16 foreground and 8 background colours, as on the Linux console
};

struct Rgb8 {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// Where the picture stands on the terminal, in cells.
using CellLayout = Rect;  // x, y: the top-left cell; width, height: in cells

// The shape of a terminal's cell in pixels; 1 x 2 where the terminal does
// not tell, which most fonts are near.
struct CellShape {
    int width = 1;
    int height = 2;
    friend bool operator==(const CellShape&, const CellShape&) = default;
};

// The largest picture that fits a terminal of this size above its last
// `reservedRows` rows with the page's proportions on the screen, 320 : 200,
// as in the window: each half block as wide as it is high where cells are
// 1 x 2.
CellLayout fitPicture(int terminalColumns, int terminalRows, int reservedRows = 1,
                      CellShape cell = {});

// The rows in which a question is shown on a terminal this wide, each row
// leaving the last column free: the whole sentence when it fits one row, else
// the first shorter wording whose rows all fit, else the last wording (whose
// rows the renderer then cuts). A question that tells what is left has it at
// the end of its last row (" — encore 24") in the first wording that has
// room for it in as many rows or fewer; where none has, it is left out.
std::vector<std::string> fitQuestion(const Question& question, int terminalColumns);

// A row of status text as it may go to the terminal: no control codes, and
// at most `width` characters.
std::string statusText(std::string_view utf8Text, int width);

// The colour codes of a depth: a 256-colour index (0..255), a 16-colour index
// in ANSI order (0..15; backgrounds 0..7), or 0xRRGGBB for true colour.
std::uint32_t foregroundCode(Rgb8 colour, ColourDepth depth);
std::uint32_t backgroundCode(Rgb8 colour, ColourDepth depth);

class CellRenderer {
public:
    explicit CellRenderer(ColourDepth depth, CellShape cell = {}) : depth_(depth), cell_(cell) {
        resize(80, 24);
    }

    // The terminal's size in cells (at least 1 x 1 is used). The next frame
    // clears the screen and draws everything.
    void resize(int terminalColumns, int terminalRows);
    // The screen has been lost (the program was suspended, say): the next
    // frame clears it and draws everything.
    void invalidate() { full_ = true; }
    // A line of text for the terminal's last row, cut to its width; empty
    // for none. It is drawn with the next frame.
    void setStatusLine(std::string_view utf8Text);
    // A question for the last rows, worded to fit the terminal's width
    // (fitQuestion), and worded again when the terminal is resized.
    void setStatus(const Question& question);
    // The rows of the status as they are drawn.
    const std::vector<std::string>& statusRows() const { return status_; }

    // Appends the frame for this canvas to out.
    void render(const Canvas& canvas, std::string& out);

    const CellLayout& layout() const { return layout_; }
    ColourDepth depth() const { return depth_; }
    // A picture pixel as the last frame sampled it: x from 0 to
    // layout().width - 1, y from 0 to 2 * layout().height - 1.
    Rgb8 pixel(int x, int y) const { return pixels_[index(x, y)]; }

private:
    struct Span {
        std::int32_t first;
        std::int32_t end;
    };
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(layout_.width) +
               static_cast<std::size_t>(x);
    }
    // Samples the picture rows whose page pixels have changed; false when none has.
    bool sample(const Canvas& canvas);
    void moveTo(int row, int column, std::string& out);
    void drawStatus(std::string& out);
    // Words the question for the terminal's width; lays the picture out
    // again when the status rows would cover it.
    void fitStatus();
    void layOut(const CellLayout& layout);

    ColourDepth depth_;
    CellShape cell_;
    int terminalColumns_ = 0;
    int terminalRows_ = 0;
    CellLayout layout_;
    std::vector<Span> columnSpans_;
    std::vector<Span> rowSpans_;
    std::vector<Rgb8> pixels_;
    // The page and palette as last sampled: picture rows whose page rows did
    // not change are not sampled again.
    std::vector<std::uint8_t> sampledPage_;
    std::array<Rgb6, 256> sampledPalette_{};
    bool sampled_ = false;
    // What the terminal shows: per cell the foreground and background codes.
    std::vector<std::uint32_t> shownTop_;
    std::vector<std::uint32_t> shownBottom_;
    bool full_ = true;
    Question question_;
    std::vector<std::string> status_;
    int statusRowsShown_ = 0;  // rows at the bottom that the terminal shows a status in
    bool statusChanged_ = false;
    // The terminal's pen and cursor; -1 when not known.
    std::int64_t penForeground_ = -1;
    std::int64_t penBackground_ = -1;
    int cursorRow_ = -1;
    int cursorColumn_ = -1;
};

}  // namespace pixmar::platform
