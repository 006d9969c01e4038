#include "run/Options.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pixmar {

namespace {

struct OffsetOption {
    std::string_view text;
    std::int16_t offset;
};

// In the order they are asked: when several are given, the last one here wins.
constexpr std::array<OffsetOption, 8> OffsetOptions = {{
    {"/a-3", -90},
    {"/a-2", -70},
    {"/a-1", -50},
    {"/a0", -30},
    {"/a1", -20},
    {"/a2", -10},
    {"/a3", 10},
    {"/a4", 20},
}};

// The one forward pass of the option search over `text`.
bool findsOption(std::string_view text, std::string_view option) {
    if (option.empty()) return false;
    std::size_t matched = 0;
    for (char c : text) {
        if (c == option[matched]) {
            if (++matched == option.size()) return true;
        } else {
            // Deliberately not compared again with the option's first
            // character: "//1" does not hold "/1".
            matched = 0;
        }
    }
    return false;
}

}  // namespace

bool hasOption(const CommandTail& tail, std::string_view option) {
    return findsOption(tail.text, option);
}

std::vector<TailWord> wordsWithoutOption(const CommandTail& tail) {
    std::vector<TailWord> words;
    const std::string_view text = tail.text;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        std::size_t end = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, end - start);
        bool known = false;
        for (std::string_view option : OptionTexts) known = known || findsOption(word, option);
        if (!known) words.push_back({start, end - start});
        at = end;
    }
    return words;
}

std::int16_t thresholdOffsetOf(const CommandTail& tail) {
    std::int16_t offset = 0;
    for (const OffsetOption& option : OffsetOptions)
        if (hasOption(tail, option.text)) offset = option.offset;
    return offset;
}

Options readOptions(const CommandTail& tail) {
    // Every text asked here is one of the OptionTexts, which tell the words
    // that do nothing.
    Options o;
    // Asked in this order, each overriding: the highest number given wins.
    if (hasOption(tail, "/1")) o.sizeScheme = 1;
    if (hasOption(tail, "/2")) o.sizeScheme = 2;
    if (hasOption(tail, "/3")) o.sizeScheme = 3;
    if (hasOption(tail, "/4")) o.sizeScheme = 4;
    if (hasOption(tail, "/5")) o.sizeScheme = 5;
    o.fit = hasOption(tail, "/f");
    // "/d" works on the grey of "/c" and the final levels of "/a", whose
    // colours it shows from the start as "/a" does.
    // "/e" works on the grey of "/c" and makes the final levels of "/a"; it
    // wins over "/d", and "/s" and "/t" have no effect under it.
    o.diffusion = hasOption(tail, "/e");
    o.dither = hasOption(tail, "/d") && !o.diffusion;
    o.thresholds = hasOption(tail, "/a") || o.dither || o.diffusion;
    o.brightnessClasses = hasOption(tail, "/s") && !o.diffusion;
    o.inverse = hasOption(tail, "/i");
    o.paletteGrey = hasOption(tail, "/c") || o.dither || o.inverse || o.diffusion;
    o.thresholdOffset = thresholdOffsetOf(tail);
    o.swapDarkest = hasOption(tail, "/g");
    o.thicken = hasOption(tail, "/t") && !o.diffusion;
    o.blockPass = hasOption(tail, "/p");
    o.picturePreview = hasOption(tail, "/v");
    o.binaryObject = hasOption(tail, "/b");
    return o;
}

}  // namespace pixmar
