/*
 * Recognises a request about the program itself and builds the usage text, turning the banner's
 * code page bytes into UTF-8 on the way.
 */
#include "run/Help.h"

#include "base/Texts.h"
#include "platform/Utf8.h"
#include "run/Screens.h"

namespace pixmar {

InfoRequest infoRequestOf(std::string_view firstArgument) {
    // Case counts: -V asks for the version, while -v is no request.
    if (firstArgument == "--help" || firstArgument == "-h") return InfoRequest::Help;
    if (firstArgument == "--version" || firstArgument == "-V") return InfoRequest::Version;
    return InfoRequest::None;
}

std::string helpText(LevelSet levels, std::string_view programName) {
    std::string text;
    // The banner's frame is the only part outside ASCII: shade blocks 177
    // and 178 of code page 437.
    for (const std::string& line : bannerLines()) {
        // A lone B1 or B2 byte is not valid UTF-8, so these two are encoded as U+2592 and U+2593;
        // other bytes pass unchanged.
        for (char c : line) {
            if (c == '\xB1')
                platform::appendUtf8(text, U'\u2592');
            else if (c == '\xB2')
                platform::appendUtf8(text, U'\u2593');
            else
                text += c;
        }
        text += '\n';
    }
    text += '\n';
    text += texts::usage(levels, programName);
    return text;
}

}  // namespace pixmar
