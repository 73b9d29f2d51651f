#pragma once

#include <array>

#include "analysis/composition_search.h"
#include "analysis/measured_spectrum.h"

namespace molvane {

// The noise floor: the intensity below which a measured spectrum's
// differences do not count. The user may set it; when the user does not,
// one of two rules finds it, and each command names its rule here.

// A whole mass stands clear of the noise above this many noise floors: a
// peak above the floor, a residual above its mass's noise.
inline constexpr double kNoiseFloorsClear = 3.0;

// The noise of a mass grows with its intensity: an RGA's gain drifts and its
// isotope ratios come out a few per cent off. Each mass's noise is the floor
// plus this share of its intensity. Without it the largest peak would decide
// a whole-scan fit and no small peak would count.
inline constexpr double kRelativeNoise = 0.02;

// The noise of one mass's reading in a whole-scan fit, in the reading's unit.
inline double MassNoise(double floor, double reading)
{
    return floor + kRelativeNoise * reading;
}

enum class NoiseFloorRule {
    // The smallest positive intensity the spectrum reports. Ranking one
    // peak's compositions (--match, a composition document's spectrum)
    // looks only around the peak and needs no more.
    SmallestReading,
    // Estimated from the quiet masses (see EstimateNoiseFloor). Explaining a
    // whole scan (--explain, the Scan window) weighs every mass by its noise.
    EstimatedFromQuietMasses,
};

inline constexpr NoiseFloorRule kRankingNoiseFloor = NoiseFloorRule::SmallestReading;
inline constexpr NoiseFloorRule kExplainNoiseFloor = NoiseFloorRule::EstimatedFromQuietMasses;

// A floor the user set counts when it is finite and above 0; anything else
// leaves the floor to the rule.
bool IsUserNoiseFloor(double userFloor);

// The user's floor when it counts, otherwise the rule's. Never negative.
double NoiseFloor(const MeasuredSpectrum& spectrum, double userFloor, NoiseFloorRule rule);

// What the rule does, for help texts and dialogs: "the smallest intensity in
// the spectrum", "estimated from the quiet masses".
const char* NoiseFloorRuleText(NoiseFloorRule rule);

// The quiet masses of an RGA scan outnumber its peaks, so the lower half of
// the reported intensities (mass 0 left out) is taken as noise. The floor is
// its median plus kNoiseFloorsClear robust standard deviations (1.4826 times
// the median absolute deviation): about the top of the noise, and a few
// stray readings, small or large, move neither. A scan whose quiet half
// reads 0 (cut at a detection limit by the instrument) gives instead the
// median of its three smallest positive readings, so one stray small reading
// does not set it. 0 for a spectrum with no positive reading. A spectrum a
// background was taken off gives the floor found for the two together.
double EstimateNoiseFloor(const MeasuredSpectrum& spectrum);

// The masses a whole-scan reading looks at: those the scan reported, or
// every mass from 1 when it flags none (a spectrum built in memory). No ion
// is seen at m/z 0.
std::array<bool, kPatternBins> ReadMasses(const MeasuredSpectrum& spectrum);

// The intensity at a mass as a fit reads it: 0 for a value that is not
// finite or not above 0.
double ReadIntensity(const MeasuredSpectrum& spectrum, int mass);

// The noise of a mass's reading: MassNoise of what was read there before any
// background was taken off, which leaves the noise of both readings.
double ReadingNoise(const MeasuredSpectrum& spectrum, double floor, int mass);

}  // namespace molvane
