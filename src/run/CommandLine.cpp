#include "run/CommandLine.h"

#include <algorithm>
#include <utility>

#include "base/TextFormat.h"
#include "run/Options.h"

namespace pixmar {

CommandTail normaliseCommandTail(std::string_view rawTail) {
    // The cut comes before the leading blanks go, so they use up the window: 5 blanks and 80
    // letters leave 75 letters.
    std::string text = asciiLower(rawTail.substr(0, MaxText));
    std::size_t first = text.find_first_not_of(' ');
    text.erase(0, first == std::string::npos ? text.size() : first);
    if (text.size() < MaxText) text += ' ';
    return CommandTail{text};
}

namespace {
// A word that is one option's text as a whole ("/c", "/A-2") stays an option
// even where a file of that name exists at the root of the file system.
bool isOptionText(std::string_view word) {
    const std::string lower = asciiLower(word);
    return std::find(OptionTexts.begin(), OptionTexts.end(), lower) != OptionTexts.end();
}
}  // namespace

CommandLine commandLineFromArguments(const std::vector<std::string>& arguments,
                                     const NamesAFile& namesAFile) {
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
    // Options typed before the name make a first "picture" that is an
    // option's text: the run then tells so, and the arguments after it stay
    // the options they were meant to be, whatever files they name.
    const bool picturesFollow = namesAFile && !isOptionText(line.typedPictureName);
    std::string options;
    bool firstWord = true;
    for (std::size_t j = i; j < arguments.size(); ++j) {
        if (picturesFollow && !arguments[j].empty() && !isOptionText(arguments[j]) &&
            namesAFile(arguments[j])) {
            line.morePictures.push_back(arguments[j]);
            continue;
        }
        if (!firstWord) options += ' ';
        firstWord = false;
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
