#include "bmp/BmpReader.h"

#include "run/Texts.h"
#include "run/Wrap.h"

namespace pixmar {

namespace {

constexpr char MediumShade = '\xB1';

std::uint32_t readLittleEndian(platform::Files& files, std::uint32_t position, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | readHeaderByte(files, position + static_cast<std::uint32_t>(i));
    return value;
}

bool endsWithBmp(const std::string& name) {
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".bmp") == 0;
}

}  // namespace

std::string makePictureFileName(const std::string& pictureName) { return cutToMaxText(pictureName + ".bmp"); }

std::uint8_t readHeaderByte(platform::Files& files, std::uint32_t position) {
    files.seekTo(position);
    return files.readByte();
}

PictureInfo describePicture(std::string fileName, std::uint8_t byte18, std::uint8_t byte19, std::uint8_t byte22,
                            std::uint8_t byte23) {
    PictureInfo info;
    info.fileName = std::move(fileName);
    info.width = wrap16(byte18 + 256 * byte19);
    info.height = wrap16(byte22 + 256 * byte23);
    info.scale = static_cast<std::int16_t>(nonNegativeQuotient(info.width, 320));
    info.expectedSize = wrap32(std::int64_t{info.width} * info.height + PixelDataOffset);
    info.offsetLimit = wrap32(std::int64_t{info.scale} * 64000);
    return info;
}

std::optional<std::string> layoutProblem(platform::Files& files, const PictureInfo& info) {
    std::string reason;
    if (files.size() < 54)
        reason = "il fait moins de 54 octets";
    else if (readHeaderByte(files, 0) != 'B' || readHeaderByte(files, 1) != 'M')
        reason = "la signature \u00AB BM \u00BB manque";
    else if (readLittleEndian(files, 14, 4) != 40)
        reason = "son en-t\u00EAte d'information ne fait pas 40 octets";
    else if (readLittleEndian(files, 28, 2) != 8)
        reason = "ce n'est pas une image de 8 bits par pixel (256 couleurs)";
    else if (readLittleEndian(files, 30, 4) != 0)
        reason = "l'image est compress\u00E9e";
    else if (readLittleEndian(files, 10, 4) != static_cast<std::uint32_t>(PixelDataOffset))
        reason = "ses pixels ne commencent pas \u00E0 l'octet 1078 (palette incompl\u00E8te)";
    else if (info.width < 320)
        reason = "sa largeur (" + std::to_string(info.width) + ") est inf\u00E9rieure \u00E0 320 pixels";
    else if (info.height <= 0)
        reason = "sa hauteur (" + std::to_string(info.height) + ") est nulle ou n\u00E9gative";
    if (reason.empty()) return std::nullopt;
    return "Le fichier " + quotedName(info.fileName) + " n'est pas une image BMP que ce programme sait lire : " +
           reason + ".";
}

void showPictureInfo(platform::Video& video, const PictureInfo& info) {
    const std::string box = " " + std::string(34, MediumShade);
    const std::string shades3(3, MediumShade);
    auto line = [&video](const std::string& text) {
        video.printText(text);
        video.newLine();
    };
    video.setCursor(16, 0);
    line(box);
    line(" " + shades3 + "   Pixmar - BMP vers HP48   " + shades3);
    line(box);
    video.newLine();
    line(cutToMaxText("Fichier:      " + info.fileName));
    line("Dim    :   " + numberField16(info.width) + " x" + numberField16(info.height));
    line("Taille :" + numberField32(info.expectedSize) + " octets");
}

std::optional<std::string> readPicture(RunContext& run, platform::Platform& platform) {
    platform::Files& files = platform.files;
    std::string fileName = makePictureFileName(run.pictureName);
    if (platform::FileError error = files.openExisting(fileName); error != platform::FileError::None) {
        std::string message = "Impossible d'ouvrir l'image " + quotedName(fileName) + " : " + fileErrorReason(error) + ".";
        if (endsWithBmp(run.pictureName))
            message += " Le nom de l'image se donne sans son extension \u00AB .bmp \u00BB : essayez " +
                       quotedName(run.pictureName.substr(0, run.pictureName.size() - 4)) + ".";
        return message;
    }
    std::uint8_t b18 = readHeaderByte(files, 18);
    std::uint8_t b19 = readHeaderByte(files, 19);
    std::uint8_t b22 = readHeaderByte(files, 22);
    std::uint8_t b23 = readHeaderByte(files, 23);
    run.picture = describePicture(fileName, b18, b19, b22, b23);
    if (auto problem = layoutProblem(files, run.picture)) {
        files.closeFile();
        return problem;
    }
    showPictureInfo(platform.video, run.picture);
    // The picture is opened a second time for the scan, as it always was.
    files.closeFile();
    if (platform::FileError error = files.openExisting(fileName); error != platform::FileError::None)
        return "Impossible de rouvrir l'image " + quotedName(fileName) + " : " + fileErrorReason(error) + ".";
    return std::nullopt;
}

}  // namespace pixmar
