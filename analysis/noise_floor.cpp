/*
 * Finds the noise floor of a measured spectrum: the user's floor when it counts, otherwise the
 * smallest positive reading or an estimate from the lower half of the reported intensities. It
 * also gives the mask of masses a whole-scan fit reads, the intensity a fit reads at a mass, and
 * each mass's noise.
 */
#include "analysis/noise_floor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace molvane {

namespace {

// Takes a copy, so the caller's order is kept. nth_element puts the upper middle at half with
// every smaller value before it, so for an even count the lower middle is the largest of those.
// Example: {4,1,3,2} gives 3 and 2, so 2.5. Empty gives 0.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    const double upper = values[half];
    if (values.size() % 2 == 1)
        return upper;
    return 0.5 * (upper + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half)));
}

double SmallestReading(const MeasuredSpectrum& spectrum)
{
    return std::max(0.0, spectrum.smallestReported);
}

}  // namespace

bool IsUserNoiseFloor(double userFloor)
{
    return userFloor > 0.0 && std::isfinite(userFloor);
}

double NoiseFloor(const MeasuredSpectrum& spectrum, double userFloor, NoiseFloorRule rule)
{
    if (IsUserNoiseFloor(userFloor))
        return userFloor;
    return rule == NoiseFloorRule::SmallestReading ? SmallestReading(spectrum) : EstimateNoiseFloor(spectrum);
}

const char* NoiseFloorRuleText(NoiseFloorRule rule)
{
    return rule == NoiseFloorRule::SmallestReading ? "the smallest intensity in the spectrum"
                                                   : "estimated from the quiet masses";
}

std::array<bool, kPatternBins> ReadMasses(const MeasuredSpectrum& spectrum)
{
    std::array<bool, kPatternBins> mask{};
    const bool any = std::any_of(spectrum.reported.begin(), spectrum.reported.end(), [](bool r) { return r; });
    // Mass 0 stays false because the loop starts at 1.
    for (int m = 1; m < kPatternBins; ++m)
        mask[static_cast<std::size_t>(m)] = any ? spectrum.Reported(m) : true;
    return mask;
}

double ReadIntensity(const MeasuredSpectrum& spectrum, int mass)
{
    const double value = spectrum.At(mass);
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

double ReadingNoise(const MeasuredSpectrum& spectrum, double floor, int mass)
{
    return MassNoise(floor, ReadIntensity(spectrum, mass) + std::max(0.0, spectrum.Taken(mass)));
}

double EstimateNoiseFloor(const MeasuredSpectrum& spectrum)
{
    // A difference is quiet at masses where both readings were loud: its
    // floor was found from the two before the subtraction.
    if (!spectrum.backgroundTaken.empty())
        return spectrum.backgroundFloor;
    const std::array<bool, kPatternBins> masses = ReadMasses(spectrum);
    std::vector<double> values;
    for (int m = 1; m < kPatternBins; ++m) {
        if (masses[static_cast<std::size_t>(m)])
            values.push_back(ReadIntensity(spectrum, m));
    }
    std::sort(values.begin(), values.end());
    // The lower half, rounding up: 5 sorted values keep 3, 4 keep 2.
    std::vector<double> quiet(values.begin(), values.begin() + static_cast<std::ptrdiff_t>((values.size() + 1) / 2));
    const double median = Median(quiet);
    std::vector<double> deviations;
    for (double v : quiet)
        deviations.push_back(std::abs(v - median));
    // Example: quiet {1,2,2,3} has median 2 and deviations {1,0,0,1} with median 0.5, so the floor
    // is 2 + 3 × 1.4826 × 0.5 ≈ 4.22.
    const double floor = median + kNoiseFloorsClear * 1.4826 * Median(deviations);
    if (floor > 0.0)
        return floor;
    // values is sorted, so its first positives are the smallest. Fewer than three give the median
    // of those, and none gives 0 through Median's empty case.
    std::vector<double> smallest;
    for (double v : values) {
        if (v > 0.0 && smallest.size() < 3)
            smallest.push_back(v);
    }
    return Median(smallest);
}

}  // namespace molvane
