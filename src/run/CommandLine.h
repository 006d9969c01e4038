// The command line: the picture's name and the text after it, in which the
// options are searched (run/Options.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/RunContext.h"

namespace pixmar {

// At most the first 80 characters of the raw text, A to Z lower-cased,
// leading blanks removed, one blank appended when shorter than 80.
CommandTail normaliseCommandTail(std::string_view rawTail);

struct CommandLine {
    std::string pictureName;  // A to Z lower-cased, used whole; empty: the banner
    // The same as typed, which the picture is looked up by: names are matched
    // exactly first, and only then without regard to case.
    std::string typedPictureName;
    // The pictures converted after it with the same options, in order, each
    // as typed, and looked up as the first is.
    std::vector<std::string> morePictures;
    CommandTail tail;       // the options: the text after the name, normalised
    std::string typedTail;  // that text as typed, for messages that quote it
};

// Whether an argument names an existing file, of any kind (a directory too).
using NamesAFile = std::function<bool(std::string_view)>;

// From the program's arguments, those after its own name. The first argument
// that is not blank names the picture, whole, whatever its length and the
// blanks inside it (those around it are removed). Of the arguments after it,
// each that `namesAFile` says names an existing file is another picture, the
// others, joined by single blanks, are the option text; its 80-character
// window begins after the name. A path is thus never read as options
// ("scans/d.png" would bring "/d"), and one that names a directory or a FIFO
// is a picture that its conversion then refuses, with its kind. A word that
// is one option's text as a whole ("/c") stays an option; after a first
// argument that is one ("/c /a photo.bmp"), every argument does. Without
// `namesAFile` every argument after the first is option text.
CommandLine commandLineFromArguments(const std::vector<std::string>& arguments,
                                     const NamesAFile& namesAFile = {});

// From one text, the whole command tail in one string (as the tests and the
// fuzz target give it): the first word, however long, names the picture, and
// the text after the blank behind it is the option text.
CommandLine commandLineFromText(std::string_view text);

}  // namespace pixmar
