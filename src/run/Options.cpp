#include "run/Options.h"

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

}  // namespace

bool hasOption(const CommandTail& tail, std::string_view option) {
    if (option.empty()) return false;
    std::size_t matched = 0;
    for (std::size_t i = 0; i < tail.text.size(); ++i) {
        if (tail.text[i] == option[matched]) {
            if (++matched == option.size()) return true;
        } else {
            // Deliberately not compared again with the option's first
            // character: "//1" does not hold "/1".
            matched = 0;
        }
    }
    return false;
}

std::int16_t thresholdOffsetOf(const CommandTail& tail) {
    std::int16_t offset = 0;
    for (const OffsetOption& option : OffsetOptions)
        if (hasOption(tail, option.text)) offset = option.offset;
    return offset;
}

Options readOptions(const CommandTail& tail) {
    Options o;
    // Asked in this order, each overriding: the highest number given wins.
    if (hasOption(tail, "/1")) o.sizeScheme = 1;
    if (hasOption(tail, "/2")) o.sizeScheme = 2;
    if (hasOption(tail, "/3")) o.sizeScheme = 3;
    if (hasOption(tail, "/4")) o.sizeScheme = 4;
    o.fit = hasOption(tail, "/f");
    // "/d" works on the grey of "/c" and the final levels of "/a", whose
    // colours it shows from the start as "/a" does.
    o.dither = hasOption(tail, "/d");
    o.thresholds = hasOption(tail, "/a") || o.dither;
    o.brightnessClasses = hasOption(tail, "/s");
    o.paletteGrey = hasOption(tail, "/c") || o.dither;
    o.thresholdOffset = thresholdOffsetOf(tail);
    o.swapDarkest = hasOption(tail, "/g");
    o.thicken = hasOption(tail, "/t");
    o.blockPass = hasOption(tail, "/p");
    return o;
}

}  // namespace pixmar
