#pragma once

#include <vector>

#include "analysis/composition_search.h"
#include "analysis/ion_candidates.h"
#include "analysis/measured_spectrum.h"
#include "analysis/noise_floor.h"
#include "analysis/settings.h"
#include "analysis/work_control.h"
#include "element_data/element_table.h"

namespace molvane {

// How a scan is explained: the user's settings and the limits of the search.
struct ExplainOptions : ExplainSettings {
    int candidatesPerPeak = kCandidatesPerPeak;
    long long maxScoredPerPeak = kMaxScoredPerPeak;
};

struct ExplainedSpecies {
    Ion ion;
    long long atoms = 0;
    int mass = 0;             // the composition's nominal mass
    int mz = 0;               // where it is seen: its strongest whole m/z
    double intensity = 0.0;   // fitted intensity at mz
    double share = 0.0;       // of the total fitted signal, 0..1
    // Other ions that, swapped in for this one, fit the scan as well within
    // the noise: the data cannot tell them apart.
    std::vector<Ion> alternatives;
};

struct Contribution {
    int species = 0;  // index into ScanExplanation::species
    double intensity = 0.0;
};

struct ExplainedMass {
    int mass = 0;
    double measured = 0.0;
    double fitted = 0.0;
    double residual = 0.0;  // measured - fitted
    std::vector<Contribution> contributions;  // largest first
};

// A mass that would stand clear of the noise but lies on the side of a
// neighbour's peak (MeasuredSpectrum::flank): no peak of its own, not fitted.
struct ExplainedFlank {
    int mass = 0;
    int of = 0;  // the neighbour whose peak it lies on
};

struct ScanExplanation {
    double noiseFloor = 0.0;
    bool noiseFloorEstimated = true;  // false: the user's
    std::vector<int> peaks;           // masses standing clear of the noise, ascending
    std::vector<ExplainedSpecies> species;  // strongest first
    // Every mass that is a peak or has a fitted contribution, ascending.
    std::vector<ExplainedMass> masses;
    std::vector<int> unexplained;  // peaks whose residual stands clear of the noise
    std::vector<ExplainedFlank> flanks;  // ascending
    // Peaks read from points past the detector's range: each is at least
    // what it reads, and what explains it at least that share. Ascending.
    std::vector<int> saturated;
    // Peaks whose compositions were too many to try all: only the best
    // candidatesPerPeak of them were tried.
    std::vector<int> trimmedPeaks;
    // Peaks with more compositions than maxScoredPerPeak: only the first
    // that many in search order were scored.
    std::vector<int> cappedPeaks;
    bool cancelled = false;  // the work was stopped before the end; the rest is what was found
};

// Explains the measured intensities as a non-negative sum of the isotope
// patterns of a few ions of the selected elements. Deterministic: the same
// input gives the same answer in every environment. Tells work how far it
// has come, in steps of its own (a total, then done of it), and stops when
// work asks, with what it has found by then and cancelled set.
ScanExplanation ExplainScan(const ElementTable& table, const MeasuredSpectrum& spectrum, const ExplainOptions& options,
                            WorkControl* work = nullptr);

}  // namespace molvane
