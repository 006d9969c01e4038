/*
 * Turns a string of bytes into one run of the program, plays it on an in-memory platform and
 * judges the result. decodeFuzzCase splits the input into a FuzzCase; declaresSmallPicture lets a
 * caller turn away costly pictures before the run; runFuzzCase puts the picture on the platform's
 * disk, runs the program and collects what it left. The outcome is then held against rules in a
 * fixed order, and the first one broken is returned as text.
 */
#include "support/FuzzCase.h"

#include <algorithm>
#include <array>
#include <utility>

#include "BmpWriter.h"
#include "base/TextFormat.h"
#include "bmp/BmpReader.h"
#include "run/CommandLine.h"
#include "run/Driver.h"
#include "run/Options.h"
#include "support/GrobDecoder.h"
#include "support/TestPlatform.h"

namespace pixmar::testing {

namespace {

constexpr std::array<std::int32_t, 8> MadeWidths = {320, 640, 320, 640, 960, 1280, 2560, 336};
const std::string PictureFile = "pic.bmp";
// Under "/b" the object is pic.hp, and its PNG pic.hp.png.
const std::string OutputFile = "pic.gfx", BinaryOutputFile = "pic.hp";

// Takes a line off the front of rest and drops its line feed: "ab\ncd" gives "ab" and leaves "cd".
// Without a line feed it takes everything and leaves rest empty.
std::string takeLine(std::span<const std::uint8_t>& rest) {
    auto end = std::find(rest.begin(), rest.end(), std::uint8_t{'\n'});
    std::string line(rest.begin(), end);
    rest = rest.subspan(static_cast<std::size_t>(end - rest.begin()) + (end != rest.end() ? 1 : 0));
    return line;
}

// A mode of 0x96 picks width entry 5, which is 1280, and height 4 + 1 = 5. An empty fill makes the
// palette and pixels all zero.
std::vector<std::uint8_t> makePicture(std::uint8_t mode, std::span<const std::uint8_t> fill) {
    const std::int32_t width = MadeWidths[(mode >> 2) & 7];
    const std::int32_t height = ((mode >> 5) & 7) + 1;
    std::size_t next = 0;
    auto take = [&]() -> std::uint8_t {
        if (fill.empty()) return 0;
        std::uint8_t b = fill[next];
        next = (next + 1) % fill.size();
        return b;
    };
    tools::BmpPicture p;
    p.width = width;
    p.height = height;
    // The palette draws first and the pixels go on from where it stopped, so another order would
    // change what an existing input stands for.
    for (auto& c : p.palette) {
        c.blue = take();
        c.green = take();
        c.red = take();
    }
    p.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (auto& b : p.pixels) b = take();
    return tools::encodeBmp(p);
}

// The GROB sizes of the five size schemes: width and rows of one plane.
constexpr std::array<std::pair<int, int>, 5> PlaneSizes = {
    {{77, 66}, {154, 66}, {154, 99}, {318, 198}, {131, 64}}};

// An empty result means no problem. Four levels take two planes in one GROB, so 77 x 66 has to
// come out as 77 x 132. The size of any scheme will do, whichever the options asked for.
std::optional<std::string> grobProblem(const std::vector<std::uint8_t>& file, LevelSet levels,
                                       bool binary) {
    auto grob = binary ? decodeBinaryGrob(file) : decodeGrob(file);
    if (!grob) return "the output is not a whole GROB";
    const int planes = levels == LevelSet::FourLevels ? 2 : 1;
    for (auto [width, rows] : PlaneSizes)
        if (grob->width == width && grob->height == rows * planes) return std::nullopt;
    return "the GROB is " + std::to_string(grob->width) + " x " + std::to_string(grob->height) +
           ", no size scheme's";
}

// Compares only as many bytes as the file has, so a file cut inside the header passes, and so does
// an empty one.
bool startsAsGrob(const std::vector<std::uint8_t>& file, bool binary) {
    const std::string header = binary ? "HPHP48-E" : "%%HP: T(3)A(D)F(.);\rGROB ";
    const std::size_t n = std::min(file.size(), header.size());
    return std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n), header.begin());
}

bool startsAsPng(const std::optional<std::vector<std::uint8_t>>& file) {
    const std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return file && file->size() > signature.size() &&
           std::equal(signature.begin(), signature.end(), file->begin());
}

}  // namespace

FuzzCase decodeFuzzCase(std::span<const std::uint8_t> input) {
    FuzzCase c;
    auto byteAt = [&](std::size_t i) -> std::uint8_t { return i < input.size() ? input[i] : 0; };
    const std::uint8_t mode = byteAt(0);
    c.levels = mode & 1 ? LevelSet::TwoLevelsAndPattern : LevelSet::FourLevels;
    c.pressedKey = byteAt(1);
    // Bytes 2 and 1 give 1 + 2 + 256 = 259; the range is 1 to 65536.
    c.pressedAtServicing = 1 + std::uint64_t{byteAt(2)} + 256 * std::uint64_t{byteAt(3)};
    std::span<const std::uint8_t> rest = input.subspan(std::min<std::size_t>(input.size(), 4));
    c.options = takeLine(rest);
    // The whole line is taken before the cut, so answers past the eighth are dropped and do not
    // run into the picture.
    c.answers = takeLine(rest).substr(0, FuzzMaxAnswers);
    if (mode & 2)
        c.picture = makePicture(mode, rest);
    else
        c.picture.assign(rest.begin(), rest.end());
    return c;
}

bool declaresSmallPicture(const FuzzCase& c) {
    auto byteAt = [&](std::size_t i) -> std::uint8_t {
        return i < c.picture.size() ? c.picture[i] : 0;
    };
    // Width and height as the program reads them.
    const PictureInfo info = describePicture({}, byteAt(18), byteAt(19), byteAt(22), byteAt(23));
    // The product is taken in 64 bits, so large dimensions cannot overflow it. A picture of 2560 x
    // 8 is just allowed.
    return std::int64_t{info.width} * info.height <= FuzzMaxDeclaredPixels;
}

FuzzOutcome runFuzzCase(const FuzzCase& c) {
    TestPlatform t(FuzzPollsPerService);
    t.recordReads = false;
    t.disk[PictureFile] = c.picture;
    t.answerWith(c.answers);
    if (c.pressedKey != 0) t.pressAtPoll(c.pressedAtServicing, c.pressedKey);

    const std::string commandText = " pic " + c.options;
    FuzzOutcome out;
    // What to expect of the run is parsed from the same text that runProgram gets.
    const CommandTail tail = commandLineFromText(commandText).tail;
    out.notices = wordsWithoutOption(tail).size();
    const bool previewAsked = readOptions(tail).picturePreview;
    const bool binary = readOptions(tail).binaryObject;
    const std::string& outputFile = binary ? BinaryOutputFile : OutputFile;
    const std::string previewFile = outputFile + ".png";
    out.exitCode = runProgram(t.platform(), c.levels, commandText);
    out.errors = t.errors();
    out.questions = t.questions().size();
    // An Escape counts only if it was reached: the poll count got to its time, or it was among the
    // answers taken. One left unread keeps the full checks on the output.
    out.escapeSeen = (c.pressedKey == 27 && t.polls() >= c.pressedAtServicing) ||
                     t.answersTaken().find('\x1b') != std::string_view::npos;
    if (auto it = t.disk.find(outputFile); it != t.disk.end()) out.output = it->second;
    if (auto it = t.disk.find(previewFile); it != t.disk.end()) out.preview = it->second;

    // The order matters: past the first rule exitCode is 0 or 1, so what follows the failed-run
    // branch deals with 0 alone.
    auto broken = [&]() -> std::optional<std::string> {
        if (out.exitCode != 0 && out.exitCode != 1)
            return "exit code " + std::to_string(out.exitCode);
        if (t.video().mode() != platform::ScreenMode::Text) return "the run ends in graphics mode";
        if (t.disk[PictureFile] != c.picture) return "the picture was changed";
        for (const auto& [name, bytes] : t.disk)
            if (name != PictureFile && name != outputFile && !(previewAsked && name == previewFile))
                return "a file is left: " + name;
        for (const auto& e : out.errors)
            if (std::any_of(e.begin(), e.end(), [](char ch) {
                    // A plain char may be signed, and 0xE1 would then be -31 and count as a
                    // control character.
                    return static_cast<unsigned char>(ch) < 0x20 || ch == '\x7F';
                }))
                return "a control character in a message: " + visibleName(e);
        // The notices come first. The min keeps the loop inside errors when too few came, which
        // the counts further down catch.
        for (std::size_t i = 0; i < std::min(out.notices, out.errors.size()); ++i)
            if (out.errors[i].find("option") == std::string::npos)
                return "a message where a word without option is told: " + out.errors[i];
        if (out.exitCode == 1) {
            if (out.errors.size() != out.notices + 1 || out.errors.back().empty())
                return std::to_string(out.errors.size()) + " messages for a failed run with " +
                       std::to_string(out.notices) + " words without option";
            if (out.output || out.preview) return "a failed run leaves an output file";
            return std::nullopt;
        }
        if (out.errors.size() > out.notices)
            return "a message for a run that succeeded: " + out.errors.back();
        if (out.errors.size() < out.notices)
            return std::to_string(out.errors.size()) + " messages for " +
                   std::to_string(out.notices) + " words without option";
        // After Escape the output may be missing or cut short, so only its beginning is checked,
        // and the preview not at all.
        if (out.escapeSeen) {
            if (out.output && !startsAsGrob(*out.output, binary))
                return "the output cut by Escape does not begin as a GROB";
            return std::nullopt;
        }
        if (!out.output) return "a run that succeeded without Escape leaves no output";
        if (previewAsked && !startsAsPng(out.preview))
            return "a run that succeeded under \"/v\" leaves no PNG";
        return grobProblem(*out.output, c.levels, binary);
    };
    out.brokenRule = broken();
    return out;
}

}  // namespace pixmar::testing
