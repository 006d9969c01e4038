// The handshake of the decoder modules (backends/common/ModuleLoader.h): one
// module per format, each serving the core's LibraryDecoders for its format.
#pragma once

#include <string>
#include <vector>

#include "backends/common/ModuleLoader.h"
#include "import/LibraryDecoders.h"

namespace pixmar::codecs {

// Module kinds 2 and up: one per format, so that a module of one format in
// the place of another's refuses the stamp.
constexpr std::uint64_t decoderModuleStamp(
    imports::PictureFormat format, std::uint32_t version = imports::LibraryDecodersVersion) {
    return platform::moduleStamp(
        2 + static_cast<std::uint32_t>(format), version,
        {sizeof(imports::LibraryDecodeRequest), sizeof(imports::LibraryDecodeResult),
         sizeof(imports::GreyPicture), sizeof(std::vector<std::uint8_t>), sizeof(std::string)});
}

}  // namespace pixmar::codecs
