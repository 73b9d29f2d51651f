#pragma once

#include "analysis/measured_spectrum.h"

namespace molvane {

// A reference scan to subtract: the chamber's own scan before an event, or
// an empty system's, scaled.
struct BackgroundOutcome {
    // Masses the scan reads that the background does not, or reads past the
    // detector's range: left out of the difference, which is unknown there.
    int massesLeftOut = 0;
};

// scan minus scale times background, mass by mass, over the masses both
// read. A difference may be negative: it stays so, and a fit reads it as 0
// within the noise of both readings (ReadingNoise). The difference keeps the
// scan's description (format, unit, time, scan number) and flags: a mass
// saturated in the scan is at least its difference. Its estimated noise floor is
// that of the scan and the scaled background together, sqrt(a^2 + (s b)^2),
// each estimated from its own quiet masses. scale is 0 or more.
BackgroundOutcome SubtractBackground(const MeasuredSpectrum& scan, const MeasuredSpectrum& background, double scale,
                                     MeasuredSpectrum& difference);

}  // namespace molvane
