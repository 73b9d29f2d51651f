#pragma once

#include <array>
#include <string>
#include <string_view>

#include "analysis/composition_search.h"

namespace molvane {

// A measured spectrum as an RGA program exports it: intensity (or partial
// pressure) by nominal mass. Only masses 0 to 499 are kept, the masses an
// isotope pattern can reach.
struct MeasuredSpectrum {
    // The intensity at each nominal mass: the largest of the points whose
    // mass rounds to it (an analog scan has many points per mass unit, and
    // the top of the peak is what a pattern predicts). 0 where nothing was
    // reported.
    std::array<double, kPatternBins> intensity{};
    std::array<bool, kPatternBins> reported{};  // some point rounded to this mass
    int pointCount = 0;       // data lines read
    int outOfRangeCount = 0;  // points at masses from 500 up, left out
    // The smallest positive intensity among the reported masses; 0 when no
    // intensity is positive. The default noise floor.
    double smallestReported = 0.0;

    double At(int mass) const
    {
        return mass >= 0 && mass < kPatternBins ? intensity[static_cast<std::size_t>(mass)] : 0.0;
    }
    bool Reported(int mass) const { return mass >= 0 && mass < kPatternBins && reported[static_cast<std::size_t>(mass)]; }
};

struct SpectrumReadResult {
    bool ok = false;
    int line = 0;         // the line that could not be read, from 1; 0 when no single line is to blame
    std::string message;  // what went wrong, for the user, in one or two sentences
};

// Reads mass and intensity pairs, one per line. Fields are separated by a
// comma, a semicolon, tabs or blanks; with semicolons or tabs a comma in a
// number is its decimal point. Lines before the first pair that do not start
// with a number are header lines; blank lines and lines starting with '#'
// are skipped. Masses are rounded to the nearest whole mass. On failure the
// spectrum is left as it was and the result names the line.
SpectrumReadResult ParseMeasuredSpectrum(std::string_view text, MeasuredSpectrum& spectrum);

// Reads a file with ParseMeasuredSpectrum; a file that cannot be opened or
// read gives the system's reason.
SpectrumReadResult ReadMeasuredSpectrumFile(const std::string& path, MeasuredSpectrum& spectrum);

}  // namespace molvane
