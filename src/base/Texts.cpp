#include "base/Texts.h"

#include "base/TextFormat.h"

namespace pixmar::texts {

std::string adjustmentQuestion(LevelSet levels, std::uint8_t value) {
    std::string keys =
        levels == LevelSet::FourLevels
            ? "1 = blanc (255), 2 = gris clair (254), 3 = gris fonc\u00E9 (1), 4 = noir (0)"
            : "1 = blanc (255), 2 = motif, 3 = noir (0)";
    return "Valeur " + std::to_string(value) + " \u00E0 r\u00E9gler (en rouge) : " + keys +
           " ; toute autre touche garde le choix pr\u00E9c\u00E9dent.";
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

}  // namespace pixmar::texts
