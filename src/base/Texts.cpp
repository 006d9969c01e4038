/*
 * Builds the French messages of a run as strings; nothing here prints, and no state is kept
 * between calls. Some functions return whole sentences with their final period, others a bare
 * reason in lower case without one. A sentence builder such as cannotImportPicture or
 * notReadableBmp sets the reason after a colon and closes it with the period, so a reason that
 * carried its own would end in two. Failures of file operations get their reason from
 * fileErrorReason. Names of files pass through quotedName before they enter a text.
 */
#include "base/Texts.h"

#include "base/TextFormat.h"

namespace pixmar::texts {

// Only the level names, the thresholds and the effect of /g depend on the level set; a value other
// than FourLevels gets the wording for three levels. The program name widens three of the lines.
// The longest of them, the example, takes 68 columns without it, so "pixmar" gives 74 and a name
// of more than 11 characters passes the 79 columns promised in the header.
std::string usage(LevelSet levels, std::string_view programName) {
    const bool four = levels == LevelSet::FourLevels;
    // A string_view has no operator+ with a literal in C++20, hence the copy into a string.
    const std::string p(programName);
    const std::string lines[] = {
        "Usage : " + p + " IMAGE [IMAGE...] [/options]  lit IMAGE, \u00E9crit IMAGE.gfx",
        "        " + p + " --help | -h : cette aide ; --version | -V : la version",
        "IMAGE : photo pour photo.bmp, ou toute image par son nom (PNG, JPEG, GIF, WebP)",
        "Options, n'importe o\u00F9 apr\u00E8s le nom, en majuscules ou en minuscules :",
        "  /1 /2 /3 /4 /5  GROB 77\u00D766, 154\u00D766, 154\u00D799 (d\u00E9faut), "
        "318\u00D7198, 131\u00D764 (\u00E9cran)",
        std::string("  /c  gris pris dans la palette       /a  niveaux par seuils ") +
            (four ? "(70, 100, 150)" : "(100, 150)"),
        "  /a-3 /a-2 /a-1 /a0 /a1 /a2 /a3 /a4  seuils -90 -70 -50 -30 -20 -10 +10 +20",
        std::string("  /s  classes de luminosit\u00E9 (0 \u00E0 5)   /g  ") +
            (four ? "noir et gris fonc\u00E9 \u00E9chang\u00E9s"
                  : "noir et motif \u00E9chang\u00E9s"),
        "  /t  noir \u00E9paissi (haut et gauche)   /p  aper\u00E7u redessin\u00E9 par blocs",
        "  /d  gris tram\u00E9s (/c /a inclus)      /e  diffusion d'erreur (/c /a inclus)",
        "  /f  toute image, ajust\u00E9e au GROB    /i  gris invers\u00E9s (/c inclus)",
        "  /v  \u00E9crit aussi IMAGE.gfx.png       /b  objet binaire IMAGE.hp (SD, XModem)",
        std::string("Touches pour la valeur en rouge : ") +
            (four ? "1 blanc, 2 gris clair, 3 gris fonc\u00E9, 4 noir ;"
                  : "1 blanc, 2 motif, 3 noir ;"),
        "  \u00C9chap arr\u00EAte la conversion (un fichier commenc\u00E9 reste tel quel).",
        "Codes de sortie : 0 fichier \u00E9crit, banni\u00E8re ou \u00C9chap ; 1 image "
        "refus\u00E9e, fichier",
        "  non \u00E9crit, entr\u00E9e termin\u00E9e pendant une question ; 130 Ctrl+C, "
        "fen\u00EAtre ferm\u00E9e.",
        "Exemple : " + p + " photo.jpg logo.png /c /a   \u00E9crit photo.gfx, puis logo.gfx",
    };
    std::string text;
    // Each line gets its newline, the last one too, so the text is ready to print as it is.
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

// Ends with a newline like usage, unlike the messages below.
std::string versionLine(std::string_view programName, std::string_view version) {
    return std::string(programName) + ' ' + std::string(version) + '\n';
}

// Returned without a final period, as is unknownOption, so whoever shows it decides how the
// sentence ends.
std::string notAnOption(std::string_view word) {
    return quotedName(word) + " n'est pas une option : les options commencent par \u00AB / \u00BB";
}

std::string unknownOption(std::string_view word) { return "option inconnue " + quotedName(word); }

// Fills the full question first, then its shorter wordings from longest to shortest, an order to
// keep when one is added. Each step drops words but no key: first the levels' byte values, then
// the hint about other keys, then the equals signs. Only the last wording spreads over two rows.
platform::Question adjustmentQuestion(LevelSet levels, std::uint8_t value,
                                      std::uint32_t remaining) {
    const bool four = levels == LevelSet::FourLevels;
    // to_string promotes the uint8_t to int, so 65 gives "65"; appended directly it would be the
    // character "A".
    const std::string v = "Valeur " + std::to_string(value);
    const std::string keys =
        four ? "1 = blanc (255), 2 = gris clair (254), 3 = gris fonc\u00E9 (1), 4 = noir (0)"
             : "1 = blanc (255), 2 = motif, 3 = noir (0)";
    // Shared by several wordings below, and for three levels it is also the whole second row of
    // the last one, so a longer key name here must still fit a row of 39 characters.
    const std::string shortKeys = four ? "1 = blanc, 2 = gris clair, 3 = gris fonc\u00E9, 4 = noir"
                                       : "1 = blanc, 2 = motif, 3 = noir";
    const std::string tersestKeys =
        four ? "1 blanc, 2 gris clair, 3 gris fonc\u00E9, 4 noir" : "1 blanc, 2 motif, 3 noir";
    // Each inner list is one wording and each string in it one row. For four levels and a value of
    // 255 the last wording has "Valeur 255 : 1 = blanc, 2 = gris clair," with exactly 39
    // characters, which leaves no room for another.
    platform::Question q;
    q.text = v + " \u00E0 r\u00E9gler (en rouge) : " + keys +
             " ; toute autre touche garde le choix pr\u00E9c\u00E9dent.";
    // 117, 75, 64 and 39 + 24 characters at most for four levels (a value
    // of three digits); 96, 54, 43 and 21 + 30 for two.
    q.shorter = {
        {v + " \u00E0 r\u00E9gler (en rouge) : " + shortKeys +
         " ; autre touche : choix pr\u00E9c\u00E9dent"},
        {v + " (en rouge) : " + shortKeys},
        {v + " en rouge : " + tersestKeys},
        four ? std::vector<std::string>{v + " : 1 = blanc, 2 = gris clair,",
                                        "3 = gris fonc\u00E9, 4 = noir"}
             : std::vector<std::string>{v + " (en rouge) :", shortKeys},
    };
    // Kept apart from the question's text; with 0 the field is left as it was constructed.
    if (remaining != 0) q.remaining = "encore " + std::to_string(remaining);
    return q;
}

// The result is a fragment in lower case, set after a colon by the callers in this file. Several
// reasons speak of "il" or "son nom", which only makes sense once the sentence has named the file.
// The switch has no default label, so a compiler that warns of unhandled enumerators can point at
// a new one.
std::string fileErrorReason(platform::FileError error) {
    switch (error) {
        case platform::FileError::None: return "aucune erreur";
        case platform::FileError::NotFound: return "fichier ou r\u00E9pertoire introuvable";
        case platform::FileError::AccessDenied: return "acc\u00E8s refus\u00E9";
        case platform::FileError::NotAFile: return "ce n'est pas un fichier ordinaire";
        case platform::FileError::IsDirectory:
            return "c'est un r\u00E9pertoire, pas un fichier ordinaire";
        case platform::FileError::IsFifo:
            return "c'est un tube nomm\u00E9 (FIFO), pas un fichier ordinaire";
        case platform::FileError::IsDevice:
            return "c'est un p\u00E9riph\u00E9rique, pas un fichier ordinaire";
        case platform::FileError::LinkLoop:
            return "les liens symboliques qui y m\u00E8nent forment une boucle";
        case platform::FileError::DanglingLink:
            return "c'est un lien symbolique vers un fichier qui n'existe pas";
        case platform::FileError::NameTooLong:
            return "le nom est trop long pour le syst\u00E8me de fichiers";
        case platform::FileError::Ambiguous:
            return "le nom est ambigu, plusieurs fichiers y r\u00E9pondent sans distinction de "
                   "majuscules et minuscules";
        case platform::FileError::NoSpace: return "plus de place sur le disque";
        case platform::FileError::FileTooLarge:
            return "la taille permise pour un fichier est d\u00E9pass\u00E9e (limite de taille "
                   "des fichiers du processus)";
        case platform::FileError::Changed:
            return "son nom m\u00E8ne \u00E0 un autre fichier qu'au d\u00E9but de la conversion "
                   "(un lien cr\u00E9\u00E9 ou chang\u00E9 entre-temps), ou \u00E0 l'image "
                   "elle-m\u00EAme";
        case platform::FileError::UntrustedLink:
            return "c'est un lien symbolique d'un autre utilisateur dans un r\u00E9pertoire "
                   "partag\u00E9 (sticky), qui n'est pas suivi";
        case platform::FileError::OthersFileInStickyDirectory:
            return "il appartient \u00E0 un autre utilisateur, dans un r\u00E9pertoire "
                   "partag\u00E9 (sticky) o\u00F9 seul son propri\u00E9taire peut le remplacer";
        // Leaves the switch for the general text below, which also serves a value outside the
        // enumerators.
        case platform::FileError::Other: break;
    }
    return "erreur du syst\u00E8me";
}

// Candidates follow the reason after a second colon and are separated by commas; an empty list
// adds nothing, and the period comes last in both cases.
std::string cannotOpenPicture(std::string_view fileName, platform::FileError error,
                              const std::vector<std::string>& candidates) {
    std::string message =
        "Impossible d'ouvrir l'image " + quotedName(fileName) + " : " + fileErrorReason(error);
    // Index 0 opens the list with " : ", the later ones continue it with ", ".
    for (std::size_t i = 0; i < candidates.size(); ++i)
        message += (i == 0 ? " : " : ", ") + quotedName(candidates[i]);
    return message + ".";
}

// Begins with a space because it is appended to a sentence that is already complete.
std::string otherNameMissing(std::string_view name) {
    return " Il n'existe pas non plus de fichier " + quotedName(name) + ".";
}

std::string unknownPictureFormat(std::string_view fileName) {
    return "Le fichier " + quotedName(fileName) +
           " n'est pas une image BMP, PNG, JPEG, GIF, WebP ni netpbm : son contenu n'est "
           "d'aucun de ces formats.";
}

// The reason must be a fragment without a period. With tooManyScans(100) it reads "... : c'est un
// JPEG progressif de plus de 100 passes (scans), plus que Pixmar n'en lit."
std::string cannotImportPicture(std::string_view fileName, std::string_view formatName,
                                std::string_view reason) {
    return "Impossible de lire l'image " + std::string(formatName) + " " + quotedName(fileName) +
           " : " + std::string(reason) + ".";
}

// One wording covers both a module that is absent and one that does not match the program, so the
// caller need not tell them apart.
std::string noDecoderModule(std::string_view moduleName, std::string_view formatName) {
    return "le module " + std::string(moduleName) + ", qui lit les images " +
           std::string(formatName) + ", est introuvable ou d'une autre version que le programme";
}

std::string tooManyScans(std::int64_t limit) {
    return "c'est un JPEG progressif de plus de " + std::to_string(limit) +
           " passes (scans), plus que Pixmar n'en lit";
}

std::string unsupportedJpegPrecision(std::int64_t bits) {
    return "c'est un JPEG de " + std::to_string(bits) +
           " bits par composante, une sorte de JPEG que Pixmar ne lit pas (il lit ceux de 8 bits)";
}

// Any marker outside the four tested is told as hierarchical, so the function must be called only
// for processes that are not read. For example 0xC3 gives "sans perte (lossless)" and 0xC5 gives
// "hiérarchique".
std::string unsupportedJpegProcess(std::int64_t marker) {
    // SOF3, SOF7, SOF11 and SOF15 are the lossless processes; the other
    // unread ones (SOF5, SOF6, SOF13, SOF14) are hierarchical.
    const bool lossless = marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF;
    return std::string("c'est un JPEG ") +
           (lossless ? "sans perte (lossless)" : "hi\u00E9rarchique") +
           ", une sorte de JPEG que Pixmar ne lit pas";
}

// Both limits are words of the text, not parameters: if the limits applied to a picture change,
// this sentence has to change with them.
std::string pictureTooLarge(std::int64_t width, std::int64_t height) {
    return "ses dimensions (" + std::to_string(width) + " x " + std::to_string(height) +
           ") demanderaient plus de 100 millions de pixels ou plus de 64 Mo pour la "
           "décoder";
}

// The subject "elle" is the image, so this reason fits after a sentence that names "l'image", as
// cannotImportPicture does.
std::string pictureWithoutPixels(std::int64_t width, std::int64_t height) {
    return "elle n'a aucun pixel (" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

std::string unsupportedBmpHeader(std::int64_t bytes) {
    return "son en-tête d'information de " + std::to_string(bytes) +
           " octets n'est d'aucun type connu";
}

// The number is shown as the caller passes it, as in the neighbouring reasons about header,
// compression and maximum value, so an odd value in a file stays recognisable in the message.
std::string unsupportedDepth(std::int64_t bits) {
    return "ses " + std::to_string(bits) + " bits par pixel ne sont pas pris en charge";
}

std::string unsupportedBmpCompression(std::int64_t code) {
    return "sa compression (type " + std::to_string(code) + ") n'est pas prise en charge";
}

std::string unsupportedMaxValue(std::int64_t maxValue) {
    return "sa valeur maximale " + std::to_string(maxValue) + " n'est pas prise en charge";
}

std::string cannotReopenPicture(std::string_view fileName, platform::FileError error) {
    return "Impossible de rouvrir l'image " + quotedName(fileName) + " : " +
           fileErrorReason(error) + ".";
}

// Here the sentence names "le fichier", so reasons that begin with "il" agree with it. The period
// is added here, not by the reason.
std::string notReadableBmp(std::string_view fileName, std::string_view reason) {
    return "Le fichier " + quotedName(fileName) +
           " n'est pas une image BMP que ce programme sait lire : " + std::string(reason) + ".";
}

namespace {

// "64", or "64, lue sur 16 bits ; le fichier indique 65600".
std::string readValue(std::int64_t value, std::int64_t fileValue) {
    std::string text = std::to_string(value);
    // The two differ when the file's 32-bit value does not fit 16 signed bits: 65600 - 65536 = 64.
    // Without the second number a user would see a width that the file does not contain.
    if (fileValue != value)
        text += ", lue sur 16 bits ; le fichier indique " + std::to_string(fileValue);
    return text;
}

}  // namespace

// For a file that states 65600 the text is "sa largeur (64, lue sur 16 bits ; le fichier indique
// 65600) est inférieure à 320 pixels", which explains why a wide picture is called narrow.
std::string narrowerThan320(std::int64_t width, std::int64_t fileWidth) {
    return "sa largeur (" + readValue(width, fileWidth) + ") est inf\u00E9rieure \u00E0 320 pixels";
}

// A stored height of 40000 reads as 40000 - 65536 = -25536 and both numbers are told; a stored
// -200 is the same in 16 bits, so it appears alone.
std::string heightNotPositive(std::int64_t height, std::int64_t fileHeight) {
    return "sa hauteur (" + readValue(height, fileHeight) + ") est nulle ou n\u00E9gative";
}

// A complete sentence with the file's name, whereas largerThanAnyBmp gives a similar fact as a
// reason to put inside another sentence.
std::string fileTooLargeToRead(std::string_view fileName, std::uint64_t size,
                               std::uint64_t largest) {
    return "Le fichier " + quotedName(fileName) + " est trop grand pour \u00EAtre lu : il fait " +
           std::to_string(size) + " octets, et une image en a " + std::to_string(largest) +
           " au plus.";
}

std::string largerThanAnyBmp(std::uint64_t size, std::uint64_t largest) {
    return "il fait " + std::to_string(size) +
           " octets, plus qu'aucune image BMP ne peut en avoir (" + std::to_string(largest) +
           " au plus)";
}

// The formula in the text must stay the one describePicture uses for the expected size. A picture
// of 320 × 200 needs 64000 + 1078 = 65078 bytes.
std::string shorterThanItsPixels(std::uint64_t size, std::int64_t expected) {
    return "il fait " + std::to_string(size) + " octets, alors que ses dimensions en demandent " +
           std::to_string(expected) + " (largeur \u00D7 hauteur + 1078) : il est tronqu\u00E9";
}

std::string outputIsThePicture(std::string_view outputName) {
    return "Le fichier de sortie " + quotedName(outputName) +
           " serait l'image elle-m\u00EAme : rien n'est \u00E9crit, l'image est conserv\u00E9e.";
}

std::string cannotCreateOutput(std::string_view outputName, platform::FileError error) {
    return "Impossible de cr\u00E9er le fichier " + quotedName(outputName) + " : " +
           fileErrorReason(error) + ".";
}

// The flag changes only the ending, because the state left on disk differs; the reason is the same
// in both cases.
std::string outputWriteFailed(std::string_view outputName, platform::FileError error,
                              bool inPlace) {
    return "L'\u00E9criture du fichier " + quotedName(outputName) +
           " a \u00E9chou\u00E9 : " + fileErrorReason(error) +
           (inPlace ? " ; le fichier est incomplet."
                    : " ; aucun fichier n'a \u00E9t\u00E9 \u00E9crit ni remplac\u00E9.");
}

// The flag concerns the PNG alone. Both endings finish with a period and a space, since the
// sentence about the GROB follows either way.
std::string previewWriteFailed(std::string_view pngName, std::string_view outputName,
                               platform::FileError error, bool inPlace) {
    return "L'\u00E9criture du fichier " + quotedName(pngName) +
           " a \u00E9chou\u00E9 : " + fileErrorReason(error) +
           (inPlace ? " ; ce fichier est incomplet. "
                    : " ; il n'a \u00E9t\u00E9 ni \u00E9crit ni "
                      "remplac\u00E9. ") +
           "Le GROB " + quotedName(outputName) + " est \u00E9crit.";
}

std::string standardOutputFailed(platform::FileError error) {
    return "Impossible d'\u00E9crire sur la sortie standard : " + fileErrorReason(error) + ".";
}

// The plural depends on the planes: 1 gives "1 plan, ", any other number "plans, ". An empty
// pngName leaves out the part about the image.
std::string outputSummary(std::string_view outputName, int width, int rows, int planes,
                          std::uint32_t bytes, std::string_view pngName) {
    std::string text = quotedName(outputName) + " \u00E9crit : GROB " + std::to_string(width) +
                       " \u00D7 " + std::to_string(rows) + ", " + std::to_string(planes) +
                       (planes == 1 ? " plan, " : " plans, ") + std::to_string(bytes) + " octets";
    if (!pngName.empty()) text += " ; image " + quotedName(pngName);
    return text + ".";
}

// Of 5 pictures with 3 written and 1 failed, the rest is 1: "5 images : 3 écrites, 1 en échec, 1
// arrêtée par Échap."
std::string batchSummary(std::uint32_t pictures, std::uint32_t written, std::uint32_t failed) {
    auto count = [](std::uint32_t n, std::string_view word) {
        // French takes the plural from 2 on, so 0 and 1 both keep the singular.
        return std::to_string(n) + " " + std::string(word) + (n >= 2 ? "s" : "");
    };
    // The counts are unsigned: written + failed must not exceed pictures, or the difference wraps
    // to a huge number.
    const std::uint32_t escaped = pictures - written - failed;
    std::string text = std::to_string(pictures) + " images : " + count(written, "\u00E9crite") +
                       ", " + std::to_string(failed) + " en \u00E9chec";
    // Pictures ended by Escape are told only when there are some.
    if (escaped != 0) text += ", " + count(escaped, "arr\u00EAt\u00E9e") + " par \u00C9chap";
    return text + ".";
}

// The reason is a fragment whose "il" is the file, such as NotTheFileWritten.
std::string cannotReadBackOutput(std::string_view outputName, std::string_view reason) {
    return "Impossible de relire le fichier " + quotedName(outputName) +
           " pour en faire l'image : " + std::string(reason) + ".";
}

std::string previewIsTheOutput(std::string_view pngName, std::string_view outputName) {
    return "Le fichier " + quotedName(pngName) + " serait le fichier " + quotedName(outputName) +
           " lui-m\u00EAme : l'image n'est pas \u00E9crite, le GROB est conserv\u00E9.";
}

}  // namespace pixmar::texts
