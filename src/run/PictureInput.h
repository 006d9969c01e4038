// Which picture a run reads, and by which way: the scan of the picture file
// itself, or the import of any picture (import/ImportPicture.h), whose
// 320 x 200 grey BMP the scan then reads from memory.
//
// The name is first looked up with ".bmp" appended, so that the classic form
// "pixmar photo" reads photo.bmp. Only when no such file exists is the name as
// given tried (photo.png, IMG_0042.JPG, photo.bmp); the output is then named
// from it without its extension. A BMP of the classic layout goes to the
// scan, byte for byte as the files users already hold expect, whichever name
// found it; every other picture is imported, and so is every picture under
// "/f". Names are matched without regard to case (platform/Services.h).
#pragma once

#include <optional>
#include <string>

#include "base/RunContext.h"
#include "import/LibraryDecoders.h"
#include "platform/Services.h"
#include "run/MemoryPicture.h"

namespace pixmar {

// The name without the extension of its last path component ("scans/logo.gif"
// gives "scans/logo"); a name whose last component starts with its only dot
// (".photo") or has none stays whole.
std::string withoutExtension(const std::string& name);

// Finds and reads the picture, shows the information block and leaves the
// picture open for the scan in `memory` (the run's files, which
// platform.files must be): the picture file, or the imported BMP in memory.
// Sets run.picture and run.outputStem. `decoders` reads PNG, JPEG, GIF and
// WebP; without it those are refused. A French message naming the file when
// the picture cannot be used; then no file is open and nothing was shown.
std::optional<std::string> readPictureInput(RunContext& run, platform::Platform& platform,
                                            MemoryPicture& memory,
                                            imports::LibraryDecoders* decoders);

}  // namespace pixmar
