// A classic BMP opened for the scan under the picture name with ".bmp", as
// the driver opens it when that file exists: the header read, the information
// block shown and the file left open, or the refusal's French message.
#pragma once

#include <optional>
#include <string>

#include "bmp/BmpReader.h"
#include "run/PictureProblems.h"

namespace pixmar::testing {

inline std::optional<std::string> openForScan(RunContext& run, platform::Platform& platform) {
    const std::string fileName = makePictureFileName(run.pictureName);
    PictureOpening opening = openScanPicture(run, platform, fileName);
    if (opening.outcome == PictureOpening::Ready) return std::nullopt;
    return scanRefusal(platform.files, fileName, run.picture, opening);
}

}  // namespace pixmar::testing
