/*
 * Formats numbers, file names and error reasons for the program's messages. The two number
 * functions share one right-aligned field, and quotedName puts French quotation marks around what
 * visibleName makes of a name. That name is walked byte by byte, with printableSequenceAt deciding
 * which bytes above ASCII may pass unchanged.
 */
#include "run/Texts.h"

#include <cstdio>

namespace pixmar {

namespace {

// The sign always has a column, blank for zero and above: 42 in width 6 gives four blanks and
// "42". The 64-bit value lets the lowest 32-bit number be negated without overflow. A longer text
// is not cut.
std::string numberField(std::int64_t value, std::size_t width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string text = (value < 0 ? "-" : " ") + digits;
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

void appendHexEscape(std::string& out, unsigned char byte) {
    char buffer[5];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
    out += buffer;
}

// Length of the valid UTF-8 sequence at s[i] encoding a code point of U+00A0 or
// above (C1 controls excluded), or 0.
std::size_t printableSequenceAt(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    // Bytes 0x80 to 0xC1 cannot start a sequence and give 0; those from 0xF5 up match the
    // three-byte test here and are set to 0 on the next line.
    std::size_t length = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
    if (b0 >= 0xF5) length = 0;
    if (length == 0 || i + length > s.size()) return 0;
    // The shift keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    std::uint32_t cp = b0 & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF || cp < 0xA0) return 0;
    return length;
}

}  // namespace

std::string numberField16(std::int16_t value) { return numberField(value, 6); }
std::string numberField32(std::int32_t value) { return numberField(value, 12); }

std::string visibleName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        auto b = static_cast<unsigned char>(name[i]);
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
            ++i;
        } else if (std::size_t n = b >= 0x80 ? printableSequenceAt(name, i) : 0; n > 0) {
            out.append(name.substr(i, n));
            i += n;
        } else {
            // Only one byte is escaped before the search resumes, so a broken sequence does not
            // swallow the valid characters after it.
            appendHexEscape(out, b);
            ++i;
        }
    }
    return out;
}

std::string fileErrorReason(platform::FileError error) {
    switch (error) {
        case platform::FileError::None:
            return "aucune erreur";
        case platform::FileError::NotFound:
            return "fichier ou r\u00E9pertoire introuvable";
        case platform::FileError::AccessDenied:
            return "acc\u00E8s refus\u00E9";
        case platform::FileError::NotAFile:
            return "ce n'est pas un fichier ordinaire";
        case platform::FileError::NoSpace:
            return "plus de place sur le disque";
        case platform::FileError::Other:
            // Shares the general text below with any value that has no case here.
            break;
    }
    return "erreur du syst\u00E8me";
}

std::string quotedName(std::string_view name) { return "\u00AB " + visibleName(name) + " \u00BB"; }

}  // namespace pixmar
