#include "import/PictureFit.h"

#include <algorithm>
#include <array>

#include "import/SrgbTables.h"
#include "preview/CanvasSetup.h"

namespace pixmar::imports {

namespace {

// How the `outputs` pixels of one axis cover its `inputs` picture pixels. In
// units of 1/outputs of a picture pixel, output pixel o spans
// [o * inputs, (o + 1) * inputs) and picture pixel i spans
// [i * outputs, (i + 1) * outputs): the overlaps are whole numbers, `outputs`
// for every picture pixel inside the span, and those of one output pixel add
// up to `inputs`.
class AxisCover {
public:
    AxisCover(std::uint64_t outputs, std::uint64_t inputs) : outputs_(outputs), inputs_(inputs) {
        for (std::uint64_t o = 0; o < outputs; ++o) {
            first_.push_back(static_cast<std::size_t>(o * inputs / outputs));
            last_.push_back(static_cast<std::size_t>(((o + 1) * inputs - 1) / outputs));
        }
    }
    std::size_t first(std::size_t o) const { return first_[o]; }
    std::size_t last(std::size_t o) const { return last_[o]; }
    // The share of picture pixel i, first(o) <= i <= last(o), in output pixel o.
    double weight(std::size_t o, std::size_t i) const {
        const std::uint64_t from = o * inputs_, to = from + inputs_;
        return static_cast<double>(std::min<std::uint64_t>(to, (i + 1) * outputs_) -
                                   std::max<std::uint64_t>(from, i * outputs_));
    }
    double inner() const { return static_cast<double>(outputs_); }

private:
    std::uint64_t outputs_, inputs_;
    std::vector<std::size_t> first_, last_;
};

}  // namespace

RasterSize rasterSizeOf(int sizeScheme) {
    const SizeScheme scheme = chooseSizeScheme(sizeScheme);
    return {scheme.grobWidth, scheme.rowsPerPlane};
}

double linearOf(std::uint8_t coded) { return SrgbLinear[coded]; }

std::uint8_t codedOf(double linear) {
    // The code of the step that holds `linear`, or the next one where `linear`
    // lies past the one boundary the step may hold: the nearest code, as the
    // count of the boundaries at or below `linear`.
    const double scaled = linear * SrgbCodeSteps;  // exact: a power of two
    const std::size_t step = scaled >= SrgbCodeSteps - 1 ? SrgbCodeSteps - 1
                             : scaled > 0                ? static_cast<std::size_t>(scaled)
                                                         : 0;
    const std::uint8_t code = SrgbCodeOfStep[step];
    return code < 255 && linear >= SrgbBoundaries[code] ? static_cast<std::uint8_t>(code + 1)
                                                        : code;
}

Raster fitPicture(const GreyPicture& picture, RasterSize size, RasterSize fitted, bool inverse) {
    Raster raster;
    raster.size = size;
    const auto rasterWidth = static_cast<std::size_t>(std::max(size.width, 0));
    const auto rasterHeight = static_cast<std::size_t>(std::max(size.height, 0));
    raster.grey.assign(rasterWidth * rasterHeight, 255);
    if (!picture.consistent() || fitted.width <= 0 || fitted.height <= 0 ||
        fitted.width > size.width || fitted.height > size.height)
        return raster;

    const auto fw = static_cast<std::size_t>(fitted.width);
    const auto fh = static_cast<std::size_t>(fitted.height);
    const auto pw = static_cast<std::size_t>(picture.width);
    const auto ph = static_cast<std::size_t>(picture.height);
    const AxisCover columns(fw, pw), rows(fh, ph);
    const auto& linear = SrgbLinear;

    // Each output column's span of picture pixels and the shares of its two
    // ends, worked out once for every row.
    struct Span {
        std::size_t first, last;
        double firstWeight, lastWeight;
    };
    std::vector<Span> spans(fw);
    for (std::size_t c = 0; c < fw; ++c) {
        const std::size_t first = columns.first(c), last = columns.last(c);
        spans[c] = {first, last, columns.weight(c, first), columns.weight(c, last)};
    }
    const double inner = columns.inner();

    // Each picture row is summed across once, into the output rows it covers.
    // Those are the rows still open: an output row is complete, and coded into
    // the raster, once the picture rows it covers are summed. A picture row
    // covers at most fh / ph + 2 output rows, so that many sums are kept,
    // output row r in place r % open.
    const double total = static_cast<double>(pw) * static_cast<double>(ph);
    const std::size_t left = (rasterWidth - fw) / 2, top = (rasterHeight - fh) / 2;
    auto code = [&](std::size_t r, const double* sum) {
        std::uint8_t* out = raster.grey.data() + (top + r) * rasterWidth + left;
        for (std::size_t c = 0; c < fw; ++c)
            out[c] = static_cast<std::uint8_t>(inverse ? 255 - codedOf(sum[c] / total)
                                                       : codedOf(sum[c] / total));
    };
    const std::size_t open = std::min(fh, fh / ph + 2);
    std::vector<double> sums(fw * open, 0.0);
    auto sumsOf = [&](std::size_t r) { return sums.data() + (r % open) * fw; };
    std::vector<double> across(fw);
    std::size_t outputRow = 0;    // the first row not yet coded
    std::size_t startedRows = 0;  // the rows whose sums were cleared
    for (std::size_t y = 0; y < ph; ++y) {
        const std::uint8_t* line = picture.grey.data() + y * pw;
        for (std::size_t c = 0; c < fw; ++c) {
            const Span& span = spans[c];
            double sum = span.firstWeight * linear[line[span.first]];
            if (span.last > span.first) {
                double inside = 0;
                for (std::size_t x = span.first + 1; x < span.last; ++x) inside += linear[line[x]];
                sum += inner * inside + span.lastWeight * linear[line[span.last]];
            }
            across[c] = sum;
        }
        // The output rows are met in order: the first one this row covers is
        // the last one the row before it covered, or the next. Those before
        // it are complete.
        for (; rows.last(outputRow) < y; ++outputRow) code(outputRow, sumsOf(outputRow));
        for (std::size_t r = outputRow; r < fh && rows.first(r) <= y; ++r) {
            double* out = sumsOf(r);
            if (r == startedRows) {
                std::fill(out, out + fw, 0.0);
                ++startedRows;
            }
            const double weight = rows.weight(r, y);
            for (std::size_t c = 0; c < fw; ++c) out[c] += weight * across[c];
        }
    }
    for (; outputRow < fh; ++outputRow) code(outputRow, sumsOf(outputRow));
    return raster;
}

Raster fitPicture(const GreyPicture& picture, RasterSize size) {
    return fitPicture(picture, size,
                      fittedSize(static_cast<std::uint64_t>(std::max(picture.width, 0)),
                                 static_cast<std::uint64_t>(std::max(picture.height, 0)), size));
}

}  // namespace pixmar::imports
