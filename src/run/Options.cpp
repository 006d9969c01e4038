#include "preview/LevelMapping.h"
#include "run/RunContext.h"

namespace pixmar {

Options readOptions(const CommandTail& tail) {
    Options o;
    // Asked in this order, each overriding: the highest number given wins.
    if (hasOption(tail, "/1")) o.sizeScheme = 1;
    if (hasOption(tail, "/2")) o.sizeScheme = 2;
    if (hasOption(tail, "/3")) o.sizeScheme = 3;
    if (hasOption(tail, "/4")) o.sizeScheme = 4;
    o.levels = hasOption(tail, "/a");
    o.classes = hasOption(tail, "/s");
    o.greyLevels = hasOption(tail, "/c");
    o.thresholdOffset = thresholdOffsetOf(tail);
    o.swapDarkest = hasOption(tail, "/g");
    o.thicken = hasOption(tail, "/t");
    o.blocks = hasOption(tail, "/p");
    return o;
}

}  // namespace pixmar
