#pragma once

#include <cmath>

#include "analysis/composition_search.h"
#include "analysis/measured_spectrum.h"

namespace molvane {

// The noise floor that matching uses: the user's floor when above 0,
// otherwise the spectrum's smallest reported intensity.
double EffectiveNoiseFloor(const MeasuredSpectrum& spectrum, double userFloor);

// How badly a composition's isotope pattern explains a measured spectrum
// around the central peak; 0 is a perfect fit, NaN when it cannot be said
// (nothing measured at the central peak, or a pattern empty there).
//
// The pattern is scaled to the measured intensity at the central peak:
//   predicted(m) = pattern(m) * measured(peak) / pattern(peak).
// The window is the masses from peak - 2 to peak + 2, both sides included,
// and every further mass where the prediction reaches the noise floor.
// Predicted and measured values below the floor are raised to the floor,
// so a prediction smaller than the instrument can see costs nothing, and
// neither does noise; measured signal the pattern does not explain does.
//   misfit = sqrt(sum over the window of (measured' - predicted')^2) / measured(peak)
double MatchMisfit(const IsotopePattern& pattern, BinSpan span, int centralPeak, const MeasuredSpectrum& spectrum,
                   double noiseFloor);

// The match score shown to the user: 100 * (1 - misfit) per cent, and 0
// for a misfit of 1 or more; NaN stays NaN. 100 is a perfect fit.
double MatchScore(double misfit);

// The order of scored compositions: the smaller misfit first, unscored
// (NaN) last, ties in search order.
struct RankKey {
    double misfit;
    long long searchIndex;

    bool operator<(const RankKey& other) const
    {
        const bool unscored = std::isnan(misfit);
        const bool otherUnscored = std::isnan(other.misfit);
        if (unscored != otherUnscored)
            return otherUnscored;
        if (!unscored && misfit != other.misfit)
            return misfit < other.misfit;
        return searchIndex < other.searchIndex;
    }
};

// Masses on each side of the central peak that always count.
inline constexpr int kMatchNeighbours = 2;

}  // namespace molvane
