// A message for the user on standard error: "pixmar : " and the text, on a
// line of its own, written out at once.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace pixmar::platform {

inline void writeMessageLine(std::FILE* err, std::string_view programName, std::string_view text) {
    std::string line(programName);
    line += " : ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

// The same, only when `err` is a terminal.
inline void writeSummaryLine(std::FILE* err, std::string_view programName, std::string_view text) {
    if (::isatty(::fileno(err)) == 1) writeMessageLine(err, programName, text);
}

// A question of the adjustment phase on a line of its own, for a person or a
// script that cannot see the page.
inline void writeQuestionLine(std::FILE* err, std::string_view question) {
    std::string line(question);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

}  // namespace pixmar::platform
