/*
 * Draws the canvas page on a character terminal, two picture pixels to a cell, sending only the
 * cells whose colours changed. resize and setStatus choose the layout; render averages the page
 * into pixels_ through sample, turns each pair of pixels into colour codes and appends escape
 * sequences for the cells that differ from shownTop_ and shownBottom_. What the terminal is
 * believed to hold (cells, cursor, pen colours, status rows) is remembered between calls, so the
 * appended text must reach it whole and in order. A new layout sets full_, which clears the screen
 * and forgets that state.
 */
#include "backends/terminal/CellRenderer.h"

#include <algorithm>
#include <array>

namespace pixmar::platform {

namespace {

// No colour code has this value: the largest, true-colour white, is 0xFFFFFF. A cell marked with
// it is drawn whatever its colours.
constexpr std::uint32_t NothingShown = 0xFFFFFFFFu;
constexpr const char* UpperHalfBlock = "\xE2\x96\x80";
// Between these two, a terminal that knows synchronized updates holds the frame back until it is
// whole.
constexpr const char* SyncBegin = "\x1b[?2026h";
constexpr const char* SyncEnd = "\x1b[?2026l";

// The 16 colours in ANSI order as the VGA text mode shows them.
constexpr std::array<Rgb8, 16> AnsiColours = {{
    {0, 0, 0},
    {170, 0, 0},
    {0, 170, 0},
    {170, 85, 0},
    {0, 0, 170},
    {170, 0, 170},
    {0, 170, 170},
    {170, 170, 170},
    {85, 85, 85},
    {255, 85, 85},
    {85, 255, 85},
    {255, 255, 85},
    {85, 85, 255},
    {255, 85, 255},
    {85, 255, 255},
    {255, 255, 255},
}};
// The Linux console has no bright backgrounds.
constexpr std::size_t AnsiBackgrounds = 8;

// Component levels of the 256-colour cube (codes 16..231); the grey ramp
// (232..255) runs 8, 18, ..., 238.
constexpr std::array<int, 6> CubeLevels = {0, 95, 135, 175, 215, 255};

// Squared distance between two colours; without the root it still orders them the same way.
int distance2(Rgb8 a, int r, int g, int b) {
    int dr = a.red - r, dg = a.green - g, db = a.blue - b;
    return dr * dr + dg * dg + db * db;
}

// Index of the nearest cube level. 48 and 115 mark the midpoints between 0, 95 and 135; from there
// the levels are 40 apart, so 155 gives (155 - 35) / 40 = 3, level 175.
int cubeStep(int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; }

// Finds the nearest cube colour and a near grey, then takes the closer of the two; the cube wins a
// tie. Grey 128 is 7 off cube level 135 in each component, a distance of 147, but falls exactly on
// ramp step (128 - 3) / 10 = 12, level 128, so it becomes code 244.
std::uint32_t nearest256(Rgb8 c) {
    int r = cubeStep(c.red), g = cubeStep(c.green), b = cubeStep(c.blue);
    int cubeDistance =
        distance2(c, CubeLevels[static_cast<std::size_t>(r)],
                  CubeLevels[static_cast<std::size_t>(g)], CubeLevels[static_cast<std::size_t>(b)]);
    int average = (c.red + c.green + c.blue) / 3;
    int grey = std::clamp((average - 3) / 10, 0, 23);
    int level = 8 + 10 * grey;
    if (distance2(c, level, level, level) < cubeDistance)
        return static_cast<std::uint32_t>(232 + grey);
    return static_cast<std::uint32_t>(16 + 36 * r + 6 * g + b);
}

// Searches the first `count` colours; of equally near ones the lowest code wins.
std::uint32_t nearestAnsi(Rgb8 c, std::size_t count) {
    std::size_t best = 0;
    int bestDistance = distance2(c, AnsiColours[0].red, AnsiColours[0].green, AnsiColours[0].blue);
    for (std::size_t i = 1; i < count; ++i) {
        int d = distance2(c, AnsiColours[i].red, AnsiColours[i].green, AnsiColours[i].blue);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<std::uint32_t>(best);
}

std::uint32_t packed(Rgb8 c) {
    return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
}

void appendNumber(std::string& out, std::uint32_t n) { out += std::to_string(n); }

// The SGR parameters that select a colour code as foreground or background.
void appendColour(std::string& out, std::uint32_t code, ColourDepth depth, bool background) {
    switch (depth) {
        case ColourDepth::TrueColour:
            out += background ? "48;2;" : "38;2;";
            appendNumber(out, code >> 16);
            out += ';';
            appendNumber(out, (code >> 8) & 0xFF);
            out += ';';
            appendNumber(out, code & 0xFF);
            break;
        case ColourDepth::Colours256:
            out += background ? "48;5;" : "38;5;";
            appendNumber(out, code);
            break;
        case ColourDepth::Colours16:
            // Codes 8 to 15 are the bright colours, which have their own parameters: foreground 9
            // gives 91. Background codes stay below 8, as backgroundCode picks from the first
            // eight.
            appendNumber(out, background ? 40 + code : code < 8 ? 30 + code : 90 + (code - 8));
            break;
    }
}

// Splits `length` page pixels into `parts` spans, each at least one pixel.
template <typename SpanT>
std::vector<SpanT> spans(int parts, std::int32_t length) {
    std::vector<SpanT> out(static_cast<std::size_t>(parts));
    for (int i = 0; i < parts; ++i) {
        // Dividing the running product spreads the remainder without a gap: 10 pixels in 4 parts
        // give 0-2, 2-5, 5-7 and 7-10, ends excluded. With more parts than pixels some spans would
        // be empty, so their end is raised and neighbours show the same pixel.
        auto first = static_cast<std::int32_t>(static_cast<std::int64_t>(i) * length / parts);
        auto end = static_cast<std::int32_t>(static_cast<std::int64_t>(i + 1) * length / parts);
        out[static_cast<std::size_t>(i)] = {first, std::max(end, first + 1)};
    }
    return out;
}

// Characters of UTF-8 text, as columns on the terminal.
std::size_t columnsOf(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Bytes of the form 10xxxxxx continue a character and are not counted.
        return (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

// A row of status text as it may go to the terminal: no control codes, and
// at most `width` characters.
std::string statusText(std::string_view utf8Text, int width) {
    std::string text;
    int used = 0;
    for (char c : utf8Text) {
        auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) continue;  // never a control code on the terminal
        bool startsCharacter = (byte & 0xC0) != 0x80;
        // Stops at the first byte of the character that would be too many, so a multi-byte
        // character is not cut in the middle.
        if (startsCharacter && ++used > width) break;
        text.push_back(c);
    }
    return text;
}

// Picks the wording first and the count second: the full text if it fits in one row, else the
// first shorter wording whose rows all fit. If none does, the last one is returned although too
// wide, and fitStatus has statusText cut it.
std::vector<std::string> fitQuestion(const Question& question, int terminalColumns) {
    // The last column is left free: writing there would make the terminal wrap.
    const auto width = static_cast<std::size_t>(std::max(terminalColumns - 1, 0));
    auto fits = [&](const std::vector<std::string>& rows) {
        return std::all_of(rows.begin(), rows.end(),
                           [&](const std::string& row) { return columnsOf(row) <= width; });
    };
    auto keysInView = [&]() -> std::vector<std::string> {
        if (columnsOf(question.text) <= width || question.shorter.empty()) return {question.text};
        for (const std::vector<std::string>& wording : question.shorter)
            if (fits(wording)) return wording;
        return question.shorter.back();
    };
    std::vector<std::string> rows = keysInView();
    if (question.remaining.empty() || !fits(rows)) return rows;
    // The count of what is left ends the last row of the longest wording that
    // has room for it in no more rows; where none has, it is left out.
    const std::string count = " \u2014 " + question.remaining;
    if (std::vector<std::string> whole{question.text + count}; fits(whole)) return whole;
    // Taken by value, as the count is appended to it on trial.
    for (std::vector<std::string> wording : question.shorter) {
        if (wording.empty() || wording.size() > rows.size()) continue;
        wording.back() += count;
        if (fits(wording)) return wording;
    }
    return rows;
}

// Fits the width first, then derives the height from it. For 80 x 25 cells of shape 8 x 16 with
// one row reserved, 24 rows allow 24 * 8 * 16 / (5 * 8) = 76 columns, and these need (76 * 10 * 8
// + 8 * 16) / (16 * 16) = 24 rows; the picture starts at column 2, row 0.
CellLayout fitPicture(int terminalColumns, int terminalRows, int reservedRows, CellShape cell) {
    const std::int64_t cw = std::max(cell.width, 1), ch = std::max(cell.height, 1);
    int columns = std::max(terminalColumns, 1);
    int available = std::max(terminalRows - reservedRows, 1);
    // width * cw : height * ch = 8 : 5 on the screen.
    const auto widest =
        static_cast<int>(std::min<std::int64_t>(available * 8 * ch / (5 * cw), columns));
    int width = std::max(widest, 1);
    // Adding 8 * ch, half the divisor, rounds the height to the nearest row.
    const auto rounded = static_cast<int>((width * 10 * cw + 8 * ch) / (16 * ch));
    int height = std::clamp(rounded, 1, available);
    return {(columns - width) / 2, (available - height) / 2, width, height};
}

std::uint32_t foregroundCode(Rgb8 colour, ColourDepth depth) {
    switch (depth) {
        case ColourDepth::TrueColour: return packed(colour);
        case ColourDepth::Colours256: return nearest256(colour);
        case ColourDepth::Colours16: return nearestAnsi(colour, AnsiColours.size());
    }
    return 0;
}

std::uint32_t backgroundCode(Rgb8 colour, ColourDepth depth) {
    if (depth == ColourDepth::Colours16) return nearestAnsi(colour, AnsiBackgrounds);
    return foregroundCode(colour, depth);
}

void CellRenderer::resize(int terminalColumns, int terminalRows) {
    terminalColumns_ = std::max(terminalColumns, 1);
    terminalRows_ = std::max(terminalRows, 1);
    // Forgotten so that fitStatus sees a difference: a question in force is then fitted to the new
    // size, and the picture moved if its rows need the room.
    status_.clear();
    layOut(fitPicture(terminalColumns_, terminalRows_, 1, cell_));
    fitStatus();
}

void CellRenderer::layOut(const CellLayout& layout) {
    layout_ = layout;
    columnSpans_ = spans<Span>(layout_.width, CanvasWidth);
    rowSpans_ = spans<Span>(2 * layout_.height, CanvasHeight);
    pixels_.assign(
        static_cast<std::size_t>(layout_.width) * static_cast<std::size_t>(2 * layout_.height),
        Rgb8{});
    std::size_t cells =
        static_cast<std::size_t>(layout_.width) * static_cast<std::size_t>(layout_.height);
    shownTop_.assign(cells, NothingShown);
    shownBottom_.assign(cells, NothingShown);
    sampledPage_.assign(VisibleBytes, 0);
    // The pixels were just blanked, so the next sample must compute every row, and full_ makes the
    // next render clear the screen.
    sampled_ = false;
    full_ = true;
}

void CellRenderer::setStatusLine(std::string_view utf8Text) {
    setStatus(Question{std::string(utf8Text), {}, {}});
}

void CellRenderer::setStatus(const Question& question) {
    question_ = question;
    fitStatus();
}

void CellRenderer::fitStatus() {
    std::vector<std::string> rows;
    if (!question_.text.empty()) {
        // Row 0 stays the picture's, however small the terminal.
        const std::size_t most = static_cast<std::size_t>(std::max(terminalRows_ - 1, 1));
        for (const std::string& row : fitQuestion(question_, terminalColumns_))
            if (rows.size() < most) rows.push_back(statusText(row, terminalColumns_ - 1));
    }
    if (rows == status_) return;
    status_ = std::move(rows);
    statusChanged_ = true;
    // The picture stays where it is unless the status would cover it; then it
    // is fitted above the status, and back when the status is gone.
    const int reserved = std::max(static_cast<int>(status_.size()), 1);
    // Starts from one reserved row each time. On 80 x 25 cells of shape 8 x 16 the picture takes
    // rows 0 to 23; a status of two rows leaves it only 23, so it is fitted again with two
    // reserved.
    CellLayout layout = fitPicture(terminalColumns_, terminalRows_, 1, cell_);
    if (layout.y + layout.height > terminalRows_ - reserved)
        layout = fitPicture(terminalColumns_, terminalRows_, reserved, cell_);
    // layOut forces a full repaint, so it is called only for a layout that really differs.
    if (layout != layout_) layOut(layout);
}

bool CellRenderer::sample(const Canvas& canvas) {
    // A new palette changes the colours of rows whose page bytes are the same, so every row is
    // then computed.
    const bool allRows = !sampled_ || canvas.palette != sampledPalette_;
    if (allRows) sampledPalette_ = canvas.palette;
    sampled_ = true;
    bool changed = false;
    std::array<Rgb8, 256> colours;
    std::array<bool, 256> highlighted;
    for (std::size_t i = 0; i < 256; ++i) {
        const Rgb6& p = canvas.palette[i];
        colours[i] = {scale6To8(p.red), scale6To8(p.green), scale6To8(p.blue)};
        highlighted[i] = p == HighlightColour;
    }
    const Rgb8 highlight{scale6To8(HighlightColour.red), scale6To8(HighlightColour.green),
                         scale6To8(HighlightColour.blue)};
    for (int py = 0; py < 2 * layout_.height; ++py) {
        const Span rows = rowSpans_[static_cast<std::size_t>(py)];
        const auto first = static_cast<std::ptrdiff_t>(rows.first) * CanvasWidth;
        const auto end = static_cast<std::ptrdiff_t>(rows.end) * CanvasWidth;
        const auto page = canvas.page.begin();
        const auto last = sampledPage_.begin();
        // Spans overlap when the picture is larger than the page: the copy
        // of the page is taken only once all rows have been compared.
        if (!allRows && std::equal(page + first, page + end, last + first)) continue;
        changed = true;
        for (int px = 0; px < layout_.width; ++px) {
            const Span columns = columnSpans_[static_cast<std::size_t>(px)];
            std::uint32_t red = 0, green = 0, blue = 0;
            bool marked = false;
            for (std::int32_t y = rows.first; y < rows.end; ++y) {
                const std::uint8_t* line =
                    canvas.page.data() + static_cast<std::size_t>(y) * CanvasWidth;
                for (std::int32_t x = columns.first; x < columns.end; ++x) {
                    std::uint8_t value = line[x];
                    // One highlighted pixel gives the whole area its colour, as averaging would
                    // fade a thin line.
                    marked = marked || highlighted[value];
                    red += colours[value].red;
                    green += colours[value].green;
                    blue += colours[value].blue;
                }
            }
            auto count =
                static_cast<std::uint32_t>((rows.end - rows.first) * (columns.end - columns.first));
            auto mean = [count](std::uint32_t sum) {
                // Rounds to nearest: a sum of 5 over 2 pixels gives 3.
                return static_cast<std::uint8_t>((sum + count / 2) / count);
            };
            pixels_[index(px, py)] = marked ? highlight : Rgb8{mean(red), mean(green), mean(blue)};
        }
    }
    if (changed)
        std::copy(canvas.page.begin(), canvas.page.begin() + VisibleBytes, sampledPage_.begin());
    return changed;
}

void CellRenderer::moveTo(int row, int column, std::string& out) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    // A forward step in the known row needs only a distance, left out when it is 1: columns 3 to 7
    // give "4C". Any other move, and any from an unknown position (-1), names the row and column
    // in full, counted from 1.
    if (row == cursorRow_ && cursorColumn_ >= 0 && column > cursorColumn_) {
        out += "\x1b[";
        if (column - cursorColumn_ > 1)
            appendNumber(out, static_cast<std::uint32_t>(column - cursorColumn_));
        out += 'C';
    } else {
        out += "\x1b[";
        appendNumber(out, static_cast<std::uint32_t>(row + 1));
        out += ';';
        appendNumber(out, static_cast<std::uint32_t>(column + 1));
        out += 'H';
    }
    cursorRow_ = row;
    cursorColumn_ = column;
}

void CellRenderer::drawStatus(std::string& out) {
    statusChanged_ = false;
    // A single row belongs to the picture, so the status is not drawn there.
    if (terminalRows_ < 2) return;
    // The rows of the status from the top, and below them any the last
    // status took and this one leaves: cleared.
    const int shown = static_cast<int>(status_.size());
    const int rows = std::max({shown, statusRowsShown_, 1});
    for (int i = 0; i < rows; ++i) {
        moveTo(terminalRows_ - rows + i, 0, out);
        // The text and the cleared rest of the row take the default colours, not the last cell's.
        // Nothing in the loop sets a colour, so once is enough.
        if (i == 0) out += "\x1b[0m";
        // The status ends on the terminal's last row. After three rows, a status of one gives
        // lines -2, -1 and 0: two rows are only cleared and the third gets the text.
        const int line = i - (rows - shown);
        if (line >= 0) out += status_[static_cast<std::size_t>(line)];
        out += "\x1b[K";
        // Where the text left the cursor is not tracked, so the next move must be absolute.
        cursorRow_ = -1;
        cursorColumn_ = -1;
    }
    statusRowsShown_ = shown;
    // The reset above dropped both colours, so the next cell drawn has to set what it needs again.
    penForeground_ = -1;
    penBackground_ = -1;
    cursorRow_ = -1;
    cursorColumn_ = -1;
}

void CellRenderer::render(const Canvas& canvas, std::string& out) {
    // sample stands first because it must run on each call: it brings pixels_ up to date for the
    // loop below, also after a new layout.
    if (!sample(canvas) && !full_ && !statusChanged_) return;
    std::string frame;
    if (full_) {
        frame += "\x1b[0m\x1b[2J";
        std::fill(shownTop_.begin(), shownTop_.end(), NothingShown);
        std::fill(shownBottom_.begin(), shownBottom_.end(), NothingShown);
        penForeground_ = -1;
        penBackground_ = -1;
        cursorRow_ = -1;
        cursorColumn_ = -1;
        // The clear erased the status as well: it is drawn again, and no old rows of it are left
        // to remove.
        statusChanged_ = true;
        statusRowsShown_ = 0;
        full_ = false;
    }
    for (int row = 0; row < layout_.height; ++row) {
        for (int column = 0; column < layout_.width; ++column) {
            std::uint32_t top = foregroundCode(pixels_[index(column, 2 * row)], depth_);
            std::uint32_t bottom = backgroundCode(pixels_[index(column, 2 * row + 1)], depth_);
            std::size_t cell =
                static_cast<std::size_t>(row) * static_cast<std::size_t>(layout_.width) +
                static_cast<std::size_t>(column);
            // Pixels can change and still give the same codes, as when few colours are available;
            // such a cell costs no output.
            if (shownTop_[cell] == top && shownBottom_[cell] == bottom) continue;
            shownTop_[cell] = top;
            shownBottom_[cell] = bottom;
            moveTo(layout_.y + row, layout_.x + column, frame);
            // Both halves alike: a blank in the background colour does it.
            bool blank = top == bottom;
            // A blank shows no foreground, so the pen keeps the one it had and penForeground_
            // still describes it.
            bool setForeground = !blank && penForeground_ != top;
            bool setBackground = penBackground_ != bottom;
            if (setForeground || setBackground) {
                frame += "\x1b[";
                if (setForeground) appendColour(frame, top, depth_, false);
                if (setForeground && setBackground) frame += ';';
                if (setBackground) appendColour(frame, bottom, depth_, true);
                frame += 'm';
                if (setForeground) penForeground_ = top;
                penBackground_ = bottom;
            }
            // The block's upper half takes the foreground, the top pixel; the background shows
            // below it as the bottom pixel.
            frame += blank ? " " : UpperHalfBlock;
            // After the last column the terminal holds the cursor there until
            // the next character; its position is then not known.
            if (++cursorColumn_ >= terminalColumns_) cursorColumn_ = -1;
        }
    }
    if (statusChanged_) drawStatus(frame);
    // The page may have changed without changing a cell's codes; then not even the synchronization
    // pair is sent.
    if (frame.empty()) return;
    out += SyncBegin;
    out += frame;
    out += SyncEnd;
}

}  // namespace pixmar::platform
