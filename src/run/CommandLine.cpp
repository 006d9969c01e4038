#include "run/CommandLine.h"

#include "base/TextFormat.h"

namespace pixmar {

CommandTail normaliseCommandTail(std::string_view rawTail) {
    std::string text = asciiLower(rawTail.substr(0, MaxText));
    std::size_t first = text.find_first_not_of(' ');
    text.erase(0, first == std::string::npos ? text.size() : first);
    if (text.size() < MaxText) text += ' ';
    return CommandTail{text};
}

std::string pictureNameOf(const CommandTail& tail) {
    std::size_t space = tail.text.find(' ');
    if (space == std::string::npos) return {};
    std::string name = tail.text.substr(0, space);
    std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    std::size_t last = name.find_last_not_of(' ');
    return name.substr(first, last - first + 1);
}

}  // namespace pixmar
