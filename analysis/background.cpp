#include "analysis/background.h"

#include <cmath>

#include "analysis/noise_floor.h"

namespace molvane {

BackgroundOutcome SubtractBackground(const MeasuredSpectrum& scan, const MeasuredSpectrum& background, double scale,
                                     MeasuredSpectrum& difference)
{
    BackgroundOutcome outcome;
    const double scanFloor = EstimateNoiseFloor(scan);
    const double backgroundFloor = scale * EstimateNoiseFloor(background);
    MeasuredSpectrum out = scan;
    out.backgroundTaken.assign(kPatternBins, 0.0);
    out.smallestReported = 0.0;
    for (int m = 0; m < kPatternBins; ++m) {
        const auto u = static_cast<std::size_t>(m);
        if (!scan.reported[u])
            continue;
        // Past the detector's range the background is only a lower bound:
        // what is left is unknown.
        if (!background.reported[u] || (scale > 0.0 && background.overflowed[u])) {
            out.reported[u] = false;
            out.intensity[u] = 0.0;
            out.overflowed[u] = false;
            out.flank[u] = 0;
            ++outcome.massesLeftOut;
            continue;
        }
        const double taken = scale * background.intensity[u];
        out.backgroundTaken[u] = taken;
        out.intensity[u] = scan.intensity[u] - taken;
        // A flank of the scan's stays one; the background's flanks are its own.
        if (out.intensity[u] > 0.0 && (out.smallestReported == 0.0 || out.intensity[u] < out.smallestReported))
            out.smallestReported = out.intensity[u];
    }
    out.backgroundFloor = std::hypot(scanFloor, backgroundFloor);
    difference = std::move(out);
    return outcome;
}

}  // namespace molvane
