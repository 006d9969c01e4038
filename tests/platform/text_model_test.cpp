// The text screen's rules: the cursor wraps after the last column, the screen
// scrolls at the last row, and on the graphics page text wraps after column 63
// and scrolls the page by whole 8-pixel cell rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Video.h"

namespace pixmar::platform {
namespace {

// Records what a back end would hear.
struct RecordingSink final : VideoSink {
    std::vector<std::string> events;
    void modeChanged(ScreenMode mode) override {
        events.push_back(mode == ScreenMode::Text ? "text" : "graphics");
    }
    void textCleared() override { events.push_back("cleared"); }
    void textWritten(int row, int column, std::uint8_t character, std::uint8_t) override {
        events.push_back(std::to_string(row) + "," + std::to_string(column) + ":" +
                         static_cast<char>(character));
    }
    void textLineEnded(bool scrolled) override { events.push_back(scrolled ? "scrolled" : "line"); }
};

std::string rowText(const Video& video, int row) {
    std::string text;
    for (const TextCell& cell : video.textCells()[static_cast<std::size_t>(row)])
        text += static_cast<char>(cell.character);
    return text;
}

TEST(TextModel, TheCursorWrapsAfterColumn79AndTellsTheSink) {
    RecordingSink sink;
    Video video(sink);
    video.setTextMode();
    video.setCursor(3, 78);
    sink.events.clear();
    video.printText("abc");
    EXPECT_EQ(sink.events, (std::vector<std::string>{"3,78:a", "3,79:b", "line", "4,0:c"}));
    EXPECT_EQ(video.cursorRow(), 4);
    EXPECT_EQ(video.cursorColumn(), 1);
}

TEST(TextModel, TheLastRowScrollsTheScreenUpInsteadOfMovingDown) {
    RecordingSink sink;
    Video video(sink);
    video.setTextMode();
    video.printText("top");
    video.newLine();
    video.printText("second");
    video.setCursor(24, 0);
    video.setTextColour(0x0E, 0x01);
    video.printText("bottom");
    sink.events.clear();
    video.newLine();
    EXPECT_EQ(sink.events, (std::vector<std::string>{"scrolled"}));
    EXPECT_EQ(video.cursorRow(), 24);
    EXPECT_EQ(video.cursorColumn(), 0);
    EXPECT_EQ(rowText(video, 0).substr(0, 6), "second");
    EXPECT_EQ(rowText(video, 23).substr(0, 6), "bottom");
    // The new row is blank in the colour in force.
    EXPECT_EQ(video.textCells()[24][0], (TextCell{' ', 0x1E}));
    // A full last row wraps into a scroll as well.
    video.setCursor(24, 0);
    sink.events.clear();
    video.printText(std::string(81, 'x'));
    EXPECT_EQ(sink.events[80], "scrolled");
    EXPECT_EQ(rowText(video, 23), std::string(80, 'x'));
    EXPECT_EQ(rowText(video, 24)[0], 'x');
}

TEST(TextModel, CursorPositionsAreHeldOnTheScreen) {
    RecordingSink sink;
    Video video(sink);
    video.setTextMode();
    video.setCursor(-5, 200);
    EXPECT_EQ(video.cursorRow(), 0);
    EXPECT_EQ(video.cursorColumn(), 79);
    video.setGraphicsMode();
    video.setCursor(40, 70);
    EXPECT_EQ(video.cursorRow(), 24);
    EXPECT_EQ(video.cursorColumn(), 63);
}

TEST(TextModel, OnThePageTextWrapsAfterColumn63AndScrollsByCellRows) {
    RecordingSink sink;
    Video video(sink);
    video.setGraphicsMode();
    video.setTextColour(15, 0);
    sink.events.clear();
    video.setCursor(0, 63);
    video.printText("\xB1\xB1");  // half shades: the cell's top row is on, off, on, ...
    // No text events in graphics mode: the back end scans the page out.
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(video.cursorRow(), 1);
    EXPECT_EQ(video.cursorColumn(), 1);
    // Column 63 starts at x = 504: the address carries into page row 1.
    EXPECT_EQ(video.peekCanvas(504), 15);
    EXPECT_EQ(video.peekCanvas(505), 0);       // a pixel off is written as index 0
    EXPECT_EQ(video.peekCanvas(8 * 320), 15);  // the wrapped shade at row 1, column 0

    // A new line on the last row moves the page up by 8 pixel rows.
    video.setCursor(24, 0);
    video.printText("\xB1");
    video.pokeCanvas(64000, 9);  // past the visible page: never moved
    video.newLine();
    EXPECT_EQ(video.getPixel(0, 23 * 8), 15);  // the shade, one cell row up
    EXPECT_EQ(video.getPixel(0, 24 * 8), 0);   // the freed rows are cleared
    EXPECT_EQ(video.getPixel(7, 24 * 8 + 1), 0);
    EXPECT_EQ(video.getPixel(0, 0), 15);  // the wrapped shade (cell row 1) is now on row 0
    EXPECT_EQ(video.peekCanvas(64000), 9);
}

}  // namespace
}  // namespace pixmar::platform
