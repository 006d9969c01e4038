// Why a picture could not be decoded, as the import reports it. run/ tells it
// in French (run/PictureProblems.h), with the sentences of base/Texts.h.
#pragma once

#include <cstdint>

namespace pixmar::imports {

enum class DecodeProblem {
    None,
    UnknownFormat,           // the content is none of the formats read
    NoDecoder,               // the format's decoder module could not be loaded
    Truncated,               // the file ends before the picture does
    Corrupt,                 // the data contradicts itself or the format
    TooLarge,                // first x second pixels: over the limits of GreyPicture.h
    NoPixels,                // a width or a height of 0
    UnsupportedHeader,       // a BMP info header of `first` bytes
    UnsupportedDepth,        // `first` bits per pixel
    UnsupportedCompression,  // a BMP compression code `first`
    UnsupportedMaxValue,     // a netpbm maximum value `first`
    CompressedDataCorrupt,   // a JPEG's entropy-coded data breaks off or holds invalid codes
    TooManyScans,            // a progressive JPEG of more than `first` scans
    UnsupportedPrecision,    // a JPEG of `first` bits per sample
    UnsupportedProcess,      // a JPEG of start-of-frame marker `first` (lossless, hierarchical)
};

struct DecodeFailure {
    DecodeProblem problem = DecodeProblem::None;
    std::int64_t first = 0;  // the values the sentence names, see above
    std::int64_t second = 0;

    bool failed() const { return problem != DecodeProblem::None; }
    friend bool operator==(const DecodeFailure&, const DecodeFailure&) = default;
};

}  // namespace pixmar::imports
