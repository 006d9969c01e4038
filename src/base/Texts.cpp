#include "base/Texts.h"

#include "base/TextFormat.h"

namespace pixmar::texts {

std::string usage(LevelSet levels, std::string_view programName) {
    const bool four = levels == LevelSet::FourLevels;
    const std::string p(programName);
    const std::string lines[] = {
        "Usage : " + p + " IMAGE [/options]    lit IMAGE.bmp, \u00E9crit IMAGE.gfx",
        "        " + p + " --help | -h         cette aide",
        "        " + p + " --version | -V      la version",
        "Options, n'importe o\u00F9 apr\u00E8s le nom, en majuscules ou en minuscules :",
        "  /1 /2 /3 /4  GROB de 77 \u00D7 66, 154 \u00D7 66, 154 \u00D7 99 (par d\u00E9faut), "
        "318 \u00D7 198",
        std::string("  /c  gris pris dans la palette       /a  niveaux par seuils ") +
            (four ? "(70, 100, 150)" : "(100, 150)"),
        "  /a-3 /a-2 /a-1 /a0 /a1 /a2 /a3 /a4  seuils -90 -70 -50 -30 -20 -10 +10 +20",
        std::string("  /s  classes de luminosit\u00E9 (0 \u00E0 5)   /g  ") +
            (four ? "noir et gris fonc\u00E9 \u00E9chang\u00E9s"
                  : "noir et motif \u00E9chang\u00E9s"),
        "  /t  noir \u00E9paissi (haut et gauche)   /p  aper\u00E7u redessin\u00E9 par blocs",
        "  /d  gris tram\u00E9s (/c /a inclus)      /f  toute image, ajust\u00E9e au GROB",
        "  /v  \u00E9crit aussi IMAGE.gfx.png, le GROB vu comme sur la calculatrice",
        std::string("Touches pour la valeur en rouge : ") +
            (four ? "1 blanc, 2 gris clair, 3 gris fonc\u00E9, 4 noir ;"
                  : "1 blanc, 2 motif, 3 noir ;"),
        "  \u00C9chap arr\u00EAte la conversion (un fichier commenc\u00E9 reste tel quel).",
        "Codes de sortie : 0 fichier \u00E9crit, banni\u00E8re ou \u00C9chap ; 1 image "
        "refus\u00E9e, fichier",
        "  non \u00E9crit, entr\u00E9e termin\u00E9e pendant une question ; 130 Ctrl+C, "
        "fen\u00EAtre ferm\u00E9e.",
        "Exemple : " + p + " photo /c /a     lit photo.bmp, \u00E9crit photo.gfx",
    };
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

std::string versionLine(std::string_view programName, std::string_view version) {
    return std::string(programName) + ' ' + std::string(version) + '\n';
}

std::string notAnOption(std::string_view word) {
    return quotedName(word) + " n'est pas une option : les options commencent par \u00AB / \u00BB";
}

std::string unknownOption(std::string_view word) { return "option inconnue " + quotedName(word); }

platform::Question adjustmentQuestion(LevelSet levels, std::uint8_t value) {
    const bool four = levels == LevelSet::FourLevels;
    const std::string v = "Valeur " + std::to_string(value);
    const std::string keys =
        four ? "1 = blanc (255), 2 = gris clair (254), 3 = gris fonc\u00E9 (1), 4 = noir (0)"
             : "1 = blanc (255), 2 = motif, 3 = noir (0)";
    const std::string shortKeys = four ? "1 = blanc, 2 = gris clair, 3 = gris fonc\u00E9, 4 = noir"
                                       : "1 = blanc, 2 = motif, 3 = noir";
    const std::string tersestKeys =
        four ? "1 blanc, 2 gris clair, 3 gris fonc\u00E9, 4 noir" : "1 blanc, 2 motif, 3 noir";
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
    return q;
}

std::string fileErrorReason(platform::FileError error) {
    switch (error) {
        case platform::FileError::None: return "aucune erreur";
        case platform::FileError::NotFound: return "fichier ou r\u00E9pertoire introuvable";
        case platform::FileError::AccessDenied: return "acc\u00E8s refus\u00E9";
        case platform::FileError::NotAFile: return "ce n'est pas un fichier ordinaire";
        case platform::FileError::NoSpace: return "plus de place sur le disque";
        case platform::FileError::Other: break;
    }
    return "erreur du syst\u00E8me";
}

std::string cannotOpenPicture(std::string_view fileName, platform::FileError error) {
    return "Impossible d'ouvrir l'image " + quotedName(fileName) + " : " + fileErrorReason(error) +
           ".";
}

std::string nameWithoutExtensionHint(std::string_view nameWithoutBmp) {
    return " Le nom de l'image se donne sans son extension \u00AB .bmp \u00BB : essayez " +
           quotedName(nameWithoutBmp) + ".";
}

std::string cannotReopenPicture(std::string_view fileName, platform::FileError error) {
    return "Impossible de rouvrir l'image " + quotedName(fileName) + " : " +
           fileErrorReason(error) + ".";
}

std::string notReadableBmp(std::string_view fileName, std::string_view reason) {
    return "Le fichier " + quotedName(fileName) +
           " n'est pas une image BMP que ce programme sait lire : " + std::string(reason) + ".";
}

std::string narrowerThan320(std::int64_t width) {
    return "sa largeur (" + std::to_string(width) + ") est inf\u00E9rieure \u00E0 320 pixels";
}

std::string heightNotPositive(std::int64_t height) {
    return "sa hauteur (" + std::to_string(height) + ") est nulle ou n\u00E9gative";
}

std::string outputIsThePicture(std::string_view outputName) {
    return "Le fichier de sortie " + quotedName(outputName) +
           " serait l'image elle-m\u00EAme : rien n'est \u00E9crit, l'image est conserv\u00E9e.";
}

std::string cannotCreateOutput(std::string_view outputName, platform::FileError error) {
    return "Impossible de cr\u00E9er le fichier " + quotedName(outputName) + " : " +
           fileErrorReason(error) + ".";
}

std::string outputWriteFailed(std::string_view outputName, platform::FileError error) {
    return "L'\u00E9criture du fichier " + quotedName(outputName) +
           " a \u00E9chou\u00E9 : " + fileErrorReason(error) + " ; le fichier est incomplet.";
}

std::string outputSummary(std::string_view outputName, int width, int rows, int planes,
                          std::uint32_t bytes, std::string_view pngName) {
    std::string text = quotedName(outputName) + " \u00E9crit : GROB " + std::to_string(width) +
                       " \u00D7 " + std::to_string(rows) + ", " + std::to_string(planes) +
                       (planes == 1 ? " plan, " : " plans, ") + std::to_string(bytes) + " octets";
    if (!pngName.empty()) text += " ; image " + quotedName(pngName);
    return text + ".";
}

std::string cannotReadBackOutput(std::string_view outputName, std::string_view reason) {
    return "Impossible de relire le fichier " + quotedName(outputName) +
           " pour en faire l'image : " + std::string(reason) + ".";
}

std::string previewIsTheOutput(std::string_view pngName, std::string_view outputName) {
    return "Le fichier " + quotedName(pngName) + " serait le fichier " + quotedName(outputName) +
           " lui-m\u00EAme : l'image n'est pas \u00E9crite, le GROB est conserv\u00E9.";
}

}  // namespace pixmar::texts
