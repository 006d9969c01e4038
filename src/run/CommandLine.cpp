#include "run/CommandLine.h"

#include <utility>

#include "base/TextFormat.h"

namespace pixmar {

CommandTail normaliseCommandTail(std::string_view rawTail) {
    std::string text = asciiLower(rawTail.substr(0, MaxText));
    std::size_t first = text.find_first_not_of(' ');
    text.erase(0, first == std::string::npos ? text.size() : first);
    if (text.size() < MaxText) text += ' ';
    return CommandTail{text};
}

CommandLine commandLineFromArguments(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::size_t first = argument.find_first_not_of(' ');
        if (first == std::string::npos) continue;  // a blank argument names nothing
        std::size_t last = argument.find_last_not_of(' ');
        line.typedPictureName = argument.substr(first, last - first + 1);
        line.pictureName = asciiLower(line.typedPictureName);
        ++i;
        break;
    }
    std::string options;
    for (std::size_t j = i; j < arguments.size(); ++j) {
        if (j > i) options += ' ';
        options += arguments[j];
    }
    line.tail = normaliseCommandTail(options);
    line.typedTail = std::move(options);
    return line;
}

CommandLine commandLineFromText(std::string_view text) {
    CommandLine line;
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        line.tail = normaliseCommandTail({});
        return line;
    }
    std::size_t blank = text.find(' ', first);
    line.typedPictureName = text.substr(first, blank - first);
    line.pictureName = asciiLower(line.typedPictureName);
    line.typedTail = blank == std::string_view::npos ? std::string() : text.substr(blank + 1);
    line.tail = normaliseCommandTail(line.typedTail);
    return line;
}

}  // namespace pixmar
