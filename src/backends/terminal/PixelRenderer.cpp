/*
 * Turns the canvas into terminal bytes by comparing it with a copy of what was sent last. Resizing
 * sets the layout and asks for a whole frame; setting a question only stores its fitted rows and
 * marks them changed. Output comes from render alone, which gathers the differing picture rows and
 * any marked question rows into one frame. It then takes the canvas as sent, so the caller has to
 * write each frame out or invalidate the renderer.
 */
#include "backends/terminal/PixelRenderer.h"

#include <algorithm>
#include <cstring>

#include "backends/terminal/CellRenderer.h"

namespace pixmar::platform {

namespace {

// Synchronized output: a terminal that knows mode 2026 holds its display until the end mark, so no
// half-drawn frame is seen.
constexpr const char* SyncBegin = "\x1b[?2026h";
constexpr const char* SyncEnd = "\x1b[?2026l";

void moveTo(int row, int column, std::string& out) {
    out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

}  // namespace

// The scale stays at least 1 even where the page does not fit, so pixelPageFits has to be asked
// first. With 100 x 40 cells of 10 x 20 pixels, 1000 / 320 and 760 / 200 both give 3; the picture
// covers 96 x 30 cells and starts at column 2, row 4.
PixelLayout fitPixelPicture(int columns, int rows, int cellWidth, int cellHeight) {
    cellWidth = std::max(cellWidth, 1);
    cellHeight = std::max(cellHeight, 1);
    const int width = std::max(columns, 1) * cellWidth;
    const int height = std::max(rows - PixelStatusRows, 1) * cellHeight;
    PixelLayout layout;
    layout.scale = std::max(std::min(width / CanvasWidth, height / CanvasHeight), 1);
    const int pictureColumns = (CanvasWidth * layout.scale + cellWidth - 1) / cellWidth;
    layout.cellRows = (CanvasHeight * layout.scale + cellHeight - 1) / cellHeight;
    layout.column = std::max((columns - pictureColumns) / 2, 0);
    layout.row = std::max((rows - PixelStatusRows - layout.cellRows) / 2, 0);
    return layout;
}

// The products are 64 bits wide so that they cannot overflow; with two rows or fewer the second is
// zero or negative and the answer is no.
bool pixelPageFits(int columns, int rows, int cellWidth, int cellHeight) {
    return std::int64_t{columns} * cellWidth >= CanvasWidth &&
           std::int64_t{rows - PixelStatusRows} * cellHeight >= CanvasHeight;
}

PixelRenderer::PixelRenderer(PixelProtocol protocol, int cellWidth, int cellHeight)
    : protocol_(protocol),
      cellWidth_(std::max(cellWidth, 1)),
      cellHeight_(std::max(cellHeight, 1)) {
    resize(80, 24);
}

void PixelRenderer::resize(int terminalColumns, int terminalRows) {
    columns_ = std::max(terminalColumns, 1);
    rows_ = std::max(terminalRows, 1);
    layout_ = fitPixelPicture(columns_, rows_, cellWidth_, cellHeight_);
    full_ = true;
    // The fitted wording depends on the width, so the kept question is fitted again.
    setStatus(question_);
}

void PixelRenderer::setStatusLine(std::string_view utf8Text) {
    setStatus(Question{std::string(utf8Text), {}, {}});
}

void PixelRenderer::setStatus(const Question& question) {
    question_ = question;
    std::vector<std::string> rows;
    if (!question.text.empty())
        for (const std::string& row : fitQuestion(question, columns_))
            if (rows.size() < static_cast<std::size_t>(PixelStatusRows))
                rows.push_back(statusText(row, columns_ - 1));
    // Equal rows leave the mark as it is, so a redraw already due is not lost.
    if (rows == status_) return;
    status_ = std::move(rows);
    statusChanged_ = true;
}

void PixelRenderer::drawStatus(std::string& out) {
    statusChanged_ = false;
    // The question's rows at the bottom; the rows above them kept clear.
    const int first = std::max(rows_ - PixelStatusRows, 0);
    const int shown = static_cast<int>(status_.size());
    for (int row = first; row < rows_; ++row) {
        moveTo(row, 0, out);
        out += "\x1b[0m";
        const int line = row - (rows_ - shown);
        if (line >= 0) out += status_[static_cast<std::size_t>(line)];
        out += "\x1b[K";
    }
}

void PixelRenderer::render(const Canvas& canvas, std::string& out) {
    const int scale = layout_.scale;
    const int height = CanvasHeight * scale;
    std::string frame;
    auto sendRows = [&](int firstCellRow, int endCellRow) {
        if (protocol_ == PixelProtocol::Sixel) {
            moveTo(layout_.row + firstCellRow, layout_.column, frame);
            encoder_.encode(canvas, scale, firstCellRow * cellHeight_,
                            std::min(endCellRow * cellHeight_, height), frame);
            return;
        }
        for (int cellRow = firstCellRow; cellRow < endCellRow; ++cellRow) {
            const auto id = static_cast<std::uint32_t>(cellRow + 1);
            // In a whole frame the old images are already deleted, so full_ must stay set until
            // sendRows has returned.
            if (!full_) appendKittyDelete(id, frame);
            moveTo(layout_.row + cellRow, layout_.column, frame);
            kitty_.encode(canvas, scale, cellRow * cellHeight_,
                          std::min((cellRow + 1) * cellHeight_, height), id, frame);
        }
    };
    if (full_) {
        statusChanged_ = true;
        frame += "\x1b[0m\x1b[2J";
        if (protocol_ == PixelProtocol::Kitty) frame += KittyDeleteAll;
        sendRows(0, layout_.cellRows);
        full_ = false;
    } else {
        // The page rows whose pixels or whose pixels' colours have changed.
        std::array<bool, 256> recoloured{};
        bool anyRecoloured = false;
        for (std::size_t c = 0; c < 256; ++c)
            if (canvas.palette[c] != sentPalette_[c]) anyRecoloured = recoloured[c] = true;
        std::array<bool, CanvasHeight> changed{};
        bool any = false;
        for (int y = 0; y < CanvasHeight; ++y) {
            const std::uint8_t* row = canvas.page.data() + y * CanvasWidth;
            bool differs = std::memcmp(row, sentPage_.data() + y * CanvasWidth, CanvasWidth) != 0;
            // A row with the same bytes still has to go out when one of its pixels uses a changed
            // palette entry.
            if (!differs && anyRecoloured)
                differs = std::any_of(row, row + CanvasWidth,
                                      [&](std::uint8_t v) { return recoloured[v]; });
            changed[static_cast<std::size_t>(y)] = differs;
            any = any || differs;
        }
        if (any) {
            auto cellRowChanged = [&](int cellRow) {
                // A page row can lie across two cell rows and then counts for both: at scale 3
                // with cells 20 pixels high, cell row 0 covers page rows 0 to 6 and cell row 1
                // page rows 6 to 13.
                const int top = cellRow * cellHeight_ / scale;
                const int bottom =
                    std::min((cellRow + 1) * cellHeight_, height) - 1;  // last screen row
                for (int y = top; y <= bottom / scale; ++y)
                    if (changed[static_cast<std::size_t>(y)]) return true;
                return false;
            };
            for (int cellRow = 0; cellRow < layout_.cellRows;) {
                if (!cellRowChanged(cellRow)) {
                    ++cellRow;
                    continue;
                }
                int end = cellRow + 1;
                while (end < layout_.cellRows && cellRowChanged(end)) ++end;
                sendRows(cellRow, end);
                cellRow = end;
            }
        }
    }
    std::memcpy(sentPage_.data(), canvas.page.data(), VisibleBytes);
    sentPalette_ = canvas.palette;
    if (statusChanged_) drawStatus(frame);
    // With nothing to send, the synchronization marks are left out too and `out` stays untouched.
    if (frame.empty()) return;
    out += SyncBegin;
    out += frame;
    out += SyncEnd;
}

}  // namespace pixmar::platform
