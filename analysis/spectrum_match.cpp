/*
 * Measures how well a composition's scaled isotope pattern matches a measured spectrum. The misfit
 * is then turned into the score shown to the user, into a residual counted in noise floors, and
 * into a test of whether a candidate ties with the best one.
 */
#include "analysis/spectrum_match.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace molvane {

double MatchMisfit(const IsotopePattern& pattern, BinSpan span, int centralPeak, const MeasuredSpectrum& spectrum,
                   double noiseFloor)
{
    constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
    if (centralPeak < 0 || centralPeak >= kPatternBins)
        return kUnknown;
    const double measuredPeak = spectrum.At(centralPeak);
    const double patternPeak = pattern[static_cast<std::size_t>(centralPeak)];
    // The negated comparisons reject NaN as well as zero and negative values.
    if (!(measuredPeak > 0.0) || !(patternPeak > 0.0) || !std::isfinite(measuredPeak))
        return kUnknown;
    const double scale = measuredPeak / patternPeak;
    const double floor = std::max(0.0, noiseFloor);

    // The window: the neighbours, and the pattern's bins whose prediction reaches the floor.
    int first = std::max(0, centralPeak - kMatchNeighbours);
    int last = std::min(kPatternBins - 1, centralPeak + kMatchNeighbours);
    // The window only grows outward. Scanning up from span.first stops at the lowest bin whose
    // scaled prediction reaches the floor, and every bin from there to the neighbours counts,
    // whether or not it reaches the floor.
    for (int m = span.first; m < first && m <= span.last; ++m) {
        if (pattern[static_cast<std::size_t>(m)] * scale >= floor && pattern[static_cast<std::size_t>(m)] > 0.0) {
            first = m;
            break;
        }
    }
    for (int m = span.last; m > last && m >= span.first; --m) {
        if (pattern[static_cast<std::size_t>(m)] * scale >= floor && pattern[static_cast<std::size_t>(m)] > 0.0) {
            last = m;
            break;
        }
    }

    double sum = 0.0;
    for (int m = first; m <= last; ++m) {
        if (m == centralPeak)
            continue;  // the scale makes these equal
        // With a floor of 1e-12, a prediction of 1e-14 and a reading of 5e-13 both become 1e-12,
        // so that mass adds nothing.
        const double predicted = std::max(floor, pattern[static_cast<std::size_t>(m)] * scale);
        const double measured = std::max(floor, spectrum.At(m));
        const double difference = measured - predicted;
        sum += difference * difference;
    }
    // A residual norm of 0.1 against a peak of 1 gives a misfit of 0.1, a score of 90.
    return std::sqrt(sum) / measuredPeak;
}

double MatchScore(double misfit)
{
    if (std::isnan(misfit))
        return misfit;
    return std::clamp(100.0 * (1.0 - misfit), 0.0, 100.0);
}

double NoiseMisfit(double misfit, double measuredPeak, double noiseFloor)
{
    if (std::isnan(misfit) || !(measuredPeak > 0.0) || !(noiseFloor > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    // A perfect fit stays 0 even where the peak outgrows the floor beyond any double.
    return misfit == 0.0 ? 0.0 : misfit * (measuredPeak / noiseFloor);
}

bool FitsAsWellAsBest(double noiseMisfit, double bestNoiseMisfit)
{
    // NaN fails the comparison; an infinite best says nothing about its neighbours.
    return std::isfinite(bestNoiseMisfit) && noiseMisfit - bestNoiseMisfit <= kIndistinguishableNoise;
}

}  // namespace molvane
