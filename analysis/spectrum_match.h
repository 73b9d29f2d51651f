#pragma once

#include <cmath>

#include "analysis/composition_search.h"
#include "analysis/measured_spectrum.h"

namespace molvane {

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

// The misfit against the noise: the residual norm
// sqrt(sum over the window of (measured' - predicted')^2) in noise floors,
// that is misfit * measured(peak) / floor; 0 is a perfect fit. NaN when the
// misfit is NaN or the peak or the floor is not above 0, as then the noise
// says nothing.
double NoiseMisfit(double misfit, double measuredPeak, double noiseFloor);

// How far, in noise floors, a noise misfit may lie above the best one and
// still fit as well within the noise. Let every mass carry noise of one
// floor: a reading that moves by one floor at one mass moves each residual
// norm by at most one floor, so it can move the difference of two norms by
// two; and to first order the difference that noise alone makes has a
// standard deviation of at most two floors. Closer than that, the data
// cannot tell the two apart.
inline constexpr double kIndistinguishableNoise = 2.0;

// Whether a composition fits as well as the best within the noise: its noise
// misfit lies at most kIndistinguishableNoise above the best's. Never when
// either is NaN, so an unscored composition is never a tie.
bool FitsAsWellAsBest(double noiseMisfit, double bestNoiseMisfit);

}  // namespace molvane
