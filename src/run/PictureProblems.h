// The French texts of why a picture cannot be used, each naming the file: as
// the scan's reader reports it (bmp/BmpReader.h) and as the import does
// (import/DecodeFailure.h). The sentences themselves are in base/Texts.h.
#pragma once

#include <string>

#include "base/RunContext.h"
#include "bmp/BmpReader.h"
#include "import/ImportPicture.h"
#include "platform/Services.h"

namespace pixmar {

// The file `fileName` could not be opened for `error`; an ambiguous name
// lists the names it matches, as `files` finds them.
std::string openRefusal(platform::Files& files, const std::string& fileName,
                        platform::FileError error);

// The picture of `info` is not one the scan reads, for `check`'s problem.
std::string layoutRefusal(const PictureInfo& info, const LayoutCheck& check);

// Why openScanPicture did not make `fileName` ready for the scan: any outcome
// but Ready. `info` is the header it read (run.picture).
std::string scanRefusal(platform::Files& files, const std::string& fileName,
                        const PictureInfo& info, const PictureOpening& opening);

// Why the import of `fileName` failed (`imported` not ok).
std::string importRefusal(const std::string& fileName, const imports::ImportedPicture& imported);

}  // namespace pixmar
