// Every French text that a run shows on its screens or prints, as the exact
// text it is. The screens lay them out; the phases say which one applies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/RunContext.h"
#include "platform/Services.h"

namespace pixmar::texts {

// Code page 437's medium shade (177): the banner's frame and the information
// block's box.
inline constexpr char MediumShade = '\xB1';

// The banner, framed in shade blocks (run/Screens.cpp).
inline constexpr std::string_view BannerTitle =
    " Pixmar v1.0  -  Conversion PC BMP => HP48 GROB ";  // 48 characters
inline constexpr std::string_view BannerCredit =
    "  Images BMP 256 couleurs vers la calculatrice HP48 G/GX  ";  // 58

// The closing screen's message, 61 characters ending with a blank.
inline constexpr std::string_view ClosingMessage =
    "Pour les questions,envois de pognon,vous pouvez me contacter ";

// The information block on the page, from text row 16.
inline constexpr std::string_view InfoCredit = "   Pixmar - BMP vers HP48   ";  // 28, framed to 35
inline constexpr std::string_view InfoFileLabel = "Fichier:      ";
inline constexpr std::string_view InfoSizeLabel = "Dim    :   ";
inline constexpr std::string_view InfoSizeSeparator = " x";
inline constexpr std::string_view InfoBytesLabel = "Taille :";
inline constexpr std::string_view InfoBytesUnit = " octets";

// The usage shown by "--help" and "-h", after the banner: the command form,
// the options, the keys, the exit codes and an example, in lines of at most
// 79 columns, so that with the banner it fits a terminal of 80 x 24.
std::string usage(LevelSet levels, std::string_view programName);
// "--version" and "-V": the program's name and version, "pixmar 1.0".
std::string versionLine(std::string_view programName, std::string_view version);

// A word after the picture name that holds no option: one that does not
// begin with "/", or one that does.
std::string notAnOption(std::string_view word);
std::string unknownOption(std::string_view word);

// The question of the adjustment phase about one undecided value, with the
// keys that answer it; its shorter wordings keep every key in view at 40
// columns and more (39 characters a row, the last column left free).
// `remaining` is the count of undecided values on the page, the one asked
// included; 0 leaves the question's count empty.
platform::Question adjustmentQuestion(LevelSet levels, std::uint8_t value,
                                      std::uint32_t remaining = 0);

// Why a file operation failed, in a few French words.
std::string fileErrorReason(platform::FileError error);

// Refusals of the picture.
// With candidates (an ambiguous name), they are listed after the reason.
std::string cannotOpenPicture(std::string_view fileName, platform::FileError error,
                              const std::vector<std::string>& candidates = {});
std::string cannotReopenPicture(std::string_view fileName, platform::FileError error);
std::string notReadableBmp(std::string_view fileName, std::string_view reason);
inline constexpr std::string_view ShorterThanHeader = "il fait moins de 54 octets";
inline constexpr std::string_view NoBmSignature = "la signature \u00AB BM \u00BB manque";
inline constexpr std::string_view InfoHeaderNot40 =
    "son en-t\u00EAte d'information ne fait pas 40 octets";
inline constexpr std::string_view NotEightBits =
    "ce n'est pas une image de 8 bits par pixel (256 couleurs)";
inline constexpr std::string_view Compressed = "l'image est compress\u00E9e";
inline constexpr std::string_view PixelsNotAt1078 =
    "ses pixels ne commencent pas \u00E0 l'octet 1078 (palette incompl\u00E8te)";
// The width and height as read (16 bits), and the file's own 32-bit values
// where they differ.
std::string narrowerThan320(std::int64_t width, std::int64_t fileWidth);
std::string heightNotPositive(std::int64_t height, std::int64_t fileHeight);
// A file of any kind larger than any picture Pixmar reads.
std::string fileTooLargeToRead(std::string_view fileName, std::uint64_t size,
                               std::uint64_t largest);
std::string largerThanAnyBmp(std::uint64_t size, std::uint64_t largest);
std::string shorterThanItsPixels(std::uint64_t size, std::int64_t expected);

// Neither the name with ".bmp" nor the name as given leads to a file: after
// the name as typed, the other name tried for it ("photo.jpg.bmp").
std::string otherNameMissing(std::string_view name);
// After a first argument that is an option word and names no file.
inline constexpr std::string_view NameComesFirst =
    " Le nom de l'image se donne en premier, avant les options (par exemple \u00AB "
    "photo.jpg /c /a \u00BB).";

// Refusals of a picture that is imported: a file of no format read, and a
// picture of a known format ("PNG", ...) that cannot be decoded for `reason`.
std::string unknownPictureFormat(std::string_view fileName);
std::string cannotImportPicture(std::string_view fileName, std::string_view formatName,
                                std::string_view reason);
// The module of the format's decoder ("pixmar-jpeg.so"), missing or not the
// one built with the program.
std::string noDecoderModule(std::string_view moduleName, std::string_view formatName);
inline constexpr std::string_view PictureTruncated =
    "le fichier s'arrête avant la fin de l'image (copie interrompue ?)";
inline constexpr std::string_view PictureCorrupt = "ses données sont endommagées";
inline constexpr std::string_view CompressedDataCorrupt =
    "ses données compressées sont endommagées (codes de Huffman invalides ou interrompus)";
// A JPEG of more progressive scans than `limit`.
std::string tooManyScans(std::int64_t limit);
// A JPEG of `bits` bits per sample (12, 16), or of the process of start-of-frame
// marker `marker` (lossless, hierarchical), which are not read.
std::string unsupportedJpegPrecision(std::int64_t bits);
std::string unsupportedJpegProcess(std::int64_t marker);
std::string pictureTooLarge(std::int64_t width, std::int64_t height);
std::string pictureWithoutPixels(std::int64_t width, std::int64_t height);
std::string unsupportedBmpHeader(std::int64_t bytes);
std::string unsupportedDepth(std::int64_t bits);
std::string unsupportedBmpCompression(std::int64_t code);
std::string unsupportedMaxValue(std::int64_t maxValue);

// Ends of a run other than a written file.
std::string outputIsThePicture(std::string_view outputName);
inline constexpr std::string_view InputEnded =
    "L'entr\u00E9e standard s'est termin\u00E9e alors qu'une r\u00E9ponse \u00E9tait attendue : "
    "la conversion s'arr\u00EAte et aucun fichier n'est \u00E9crit.";
std::string cannotCreateOutput(std::string_view outputName, platform::FileError error);
// inPlace: the existing file was being rewritten, and is now incomplete;
// otherwise nothing replaced it.
std::string outputWriteFailed(std::string_view outputName, platform::FileError error, bool inPlace);
std::string standardOutputFailed(platform::FileError error);

// After several pictures: how many there were, how many were written and how
// many failed; those ended by Escape are the rest.
std::string batchSummary(std::uint32_t pictures, std::uint32_t written, std::uint32_t failed);

// After a completed run: the file written, its GROB's width and rows per
// plane, its planes and its length, and the PNG beside it if "/v" wrote one
// (`pngName` empty otherwise).
std::string outputSummary(std::string_view outputName, int width, int rows, int planes,
                          std::uint32_t bytes, std::string_view pngName);

// The picture of the output ("/v"), made from the output read back.
// The "/v" PNG could not be written, after the GROB was: the GROB stays.
std::string previewWriteFailed(std::string_view pngName, std::string_view outputName,
                               platform::FileError error, bool inPlace);
std::string cannotReadBackOutput(std::string_view outputName, std::string_view reason);
std::string previewIsTheOutput(std::string_view pngName, std::string_view outputName);
inline constexpr std::string_view NotTheFileWritten =
    "il ne contient plus le GROB qui vient d'y \u00EAtre \u00E9crit";

}  // namespace pixmar::texts
