/*
 * Builds the banner as five strings and prints the banner and the closing screen through the Video
 * interface. Both screens set their colour before printing and put grey on black back at the end,
 * so text printed later does not inherit theirs.
 */
#include "run/Screens.h"

#include <string>

#include "base/Texts.h"

namespace pixmar {

namespace {

using texts::MediumShade;
constexpr char DarkShade = '\xB2';  // code 178
constexpr std::uint8_t LightGreen = 10;
constexpr std::uint8_t White = 15;
constexpr std::uint8_t Grey = 7;

std::string shades(std::size_t count) { return std::string(count, MediumShade); }

void printLine(platform::Video& video, const std::string& line) {
    video.printText(line);
    video.newLine();
}

}  // namespace

std::array<std::string, 5> bannerLines() {
    const std::string margin = "  ";
    const std::string title(texts::BannerTitle);
    const std::string credit(texts::BannerCredit);
    // Each sum starts from a string, so every shade is appended as a character; two chars added
    // first would give an int. The width is 2 + 3 + 64 + 3 = 72.
    const std::string edge = margin + DarkShade + MediumShade + DarkShade + shades(64) + DarkShade +
                             MediumShade + DarkShade;
    // For 72 columns the title must have 48 characters (2 + 1 + 10 + 48 + 10 + 1) and the credit
    // 58.
    return {edge, margin + DarkShade + shades(10) + title + shades(10) + DarkShade,
            margin + DarkShade + shades(68) + DarkShade,
            margin + DarkShade + shades(5) + credit + shades(5) + DarkShade, edge};
}

void showBanner(platform::Video& video) {
    video.clearScreen();
    video.setTextColour(LightGreen, 0);
    for (const std::string& line : bannerLines()) printLine(video, line);
    video.newLine();
    video.newLine();
    video.setTextColour(Grey, 0);
}

void showClosingScreen(platform::Video& video) {
    video.setTextMode();
    video.setTextColour(White, 0);
    video.printText(texts::ClosingMessage);
    video.newLine();
    video.newLine();
    printLine(video, std::string(35, ' '));
    printLine(video, std::string(43, ' '));
    printLine(video, std::string(43, ' '));
    video.setTextColour(Grey, 0);
}

}  // namespace pixmar
