#pragma once

#include <functional>
#include <vector>

#include "analysis/composition_search.h"
#include "analysis/measured_spectrum.h"
#include "element_data/element_table.h"

namespace molvane {

struct ExplainOptions {
    int maxAtoms = 10;
    double noiseFloor = 0.0;     // above 0: the user's floor; otherwise estimated from the scan
    bool doublyCharged = false;  // also try ions of charge 2, a composition of mass 2m seen at m
    // Peaks with more compositions than this keep only their best this many:
    // half by match score against the scan, half by how much of the peak an
    // ion can explain without predicting more than the scan holds.
    int candidatesPerPeak = 12;
    // Compositions scored at most for one peak (and charge), the first in
    // search order: a heavy peak with every element selected has hundreds of
    // millions, and the answer must come in seconds, the same on any machine.
    long long maxScoredPerPeak = 100'000;
};

// An ion: a composition and its charge.
struct Ion {
    Composition composition{};
    int charge = 1;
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

struct ScanExplanation {
    double noiseFloor = 0.0;
    bool noiseFloorEstimated = true;  // false: the user's
    std::vector<int> peaks;           // masses standing clear of the noise, ascending
    std::vector<ExplainedSpecies> species;  // strongest first
    // Every mass that is a peak or has a fitted contribution, ascending.
    std::vector<ExplainedMass> masses;
    std::vector<int> unexplained;  // peaks whose residual stands clear of the noise
    // Peaks whose compositions were too many to try all: only the best
    // candidatesPerPeak of them were tried.
    std::vector<int> trimmedPeaks;
    // Peaks with more compositions than maxScoredPerPeak: only the first
    // that many in search order were scored.
    std::vector<int> cappedPeaks;
    bool cancelled = false;  // the work was stopped before the end; the rest is what was found
};

// Reports progress (done of total, in steps the explainer chooses) and
// lets the caller stop the work: returning false cancels.
using ExplainProgress = std::function<bool(long long done, long long total)>;

// The noise floor of a scan, estimated from its quiet masses (see the .cpp
// for the rule).
double EstimateNoiseFloor(const MeasuredSpectrum& spectrum);

// Explains the measured intensities as a non-negative sum of the isotope
// patterns of a few ions of the selected elements. Deterministic: the same
// input gives the same answer in every environment.
ScanExplanation ExplainScan(const ElementTable& table, const MeasuredSpectrum& spectrum, const ExplainOptions& options,
                            const ExplainProgress& progress = {});

}  // namespace molvane
