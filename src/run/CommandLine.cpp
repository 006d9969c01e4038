#include "run/CommandLine.h"

namespace pixmar {

std::string cutToMaxText(std::string text) {
    if (text.size() > MaxText) text.resize(MaxText);
    return text;
}

CommandTail normaliseCommandTail(std::string_view rawTail) {
    std::string text(rawTail.substr(0, MaxText));
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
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

bool hasOption(const CommandTail& tail, std::string_view option) {
    if (option.empty()) return false;
    std::size_t space = tail.text.find(' ');
    if (space == std::string::npos) return false;
    std::size_t matched = 0;
    for (std::size_t i = space + 1; i < tail.text.size(); ++i) {
        if (tail.text[i] == option[matched]) {
            if (++matched == option.size()) return true;
        } else {
            matched = 0;
        }
    }
    return false;
}

}  // namespace pixmar
