// The page in a terminal that draws pictures, pixel for pixel, in sixel
// graphics or in the kitty graphics protocol: at the largest whole scale that
// fits above the two rows kept for the question, each page pixel a square of
// scale x scale screen pixels, centred across.
//
// The first frame, and the first after a resize or a lost screen, sends the
// whole page; later frames send again only the rows of cells in which a page
// pixel or the colour of a pixel has changed. In sixel, one image for each run
// of such rows, drawn over the old one at its first cell row. In the kitty
// protocol every row of cells is an image of its own, numbered from 1 down
// the page; a changed row's image is deleted and sent again at its place, and
// a whole frame deletes every image first. The page and palette sent are kept
// to tell what has changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backends/terminal/KittyImage.h"
#include "backends/terminal/SixelImage.h"
#include "platform/Canvas.h"
#include "platform/Keyboard.h"

namespace pixmar::platform {

struct PixelLayout {
    int scale = 1;
    int column = 0;  // the cell of the picture's top left corner, from 0
    int row = 0;
    int cellRows = 0;  // the rows of cells the picture covers
};

// Rows kept below the picture for the question.
inline constexpr int PixelStatusRows = 2;

PixelLayout fitPixelPicture(int columns, int rows, int cellWidth, int cellHeight);

// Whether the page at scale 1 fits above the question's rows: a smaller
// terminal gets half blocks, which shrink the page to fit.
bool pixelPageFits(int columns, int rows, int cellWidth, int cellHeight);

enum class PixelProtocol { Sixel, Kitty };

class PixelRenderer {
public:
    PixelRenderer(PixelProtocol protocol, int cellWidth, int cellHeight);

    void resize(int terminalColumns, int terminalRows);
    void invalidate() { full_ = true; }
    void setStatusLine(std::string_view utf8Text);
    void setStatus(const Question& question);
    // Appends what the terminal needs to show this canvas; nothing when
    // nothing has changed.
    void render(const Canvas& canvas, std::string& out);

    const PixelLayout& layout() const { return layout_; }

private:
    void drawStatus(std::string& out);

    PixelProtocol protocol_;
    int cellWidth_;
    int cellHeight_;
    int columns_ = 80;
    int rows_ = 24;
    PixelLayout layout_;
    SixelEncoder encoder_;
    KittyEncoder kitty_;
    std::array<std::uint8_t, VisibleBytes> sentPage_{};
    std::array<Rgb6, 256> sentPalette_{};
    bool full_ = true;
    Question question_;
    std::vector<std::string> status_;
    bool statusChanged_ = true;
};

}  // namespace pixmar::platform
