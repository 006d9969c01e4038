// The picture scan made one step at a time, as its loop is defined: each step
// fetches its byte through readHeaderByte, applies the grey options and the
// level mapping to it, polls, and writes. No table, no stretch of steps, no
// polls counted at once: the fast scan is tested against this one.
#pragma once

#include "base/RunContext.h"
#include "bmp/PictureScan.h"
#include "platform/Services.h"

namespace pixmar::testing {

struct ReferenceScanEnd {
    PhaseEnd end = PhaseEnd::Done;
    ScanState state;  // as the last step left it
};

// `run` as the driver leaves it before the scan, with the picture open.
ReferenceScanEnd referenceScan(const RunContext& run, platform::Platform& platform);

}  // namespace pixmar::testing
