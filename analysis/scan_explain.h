#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/composition_search.h"
#include "analysis/gas_columns.h"
#include "analysis/gas_library.h"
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
    // The gases that explain the scan before any ion; none: ions alone.
    const GasLibrary* gases = nullptr;
    // Every library gas may take part, whatever elements are selected (the
    // user gave no selection).
    bool allGases = false;
    // The library's columns for this table, built once for many scans (a
    // series); none: built for this scan. Of gases, when given.
    const PreparedGases* prepared = nullptr;
    // A fixed set of gases, by library name: exactly these are fitted, each
    // given in every scan (at 0 where the scan holds none of it), so that a
    // series compares from scan to scan. None: the gases are chosen.
    std::optional<std::vector<std::string>> fixedGases;
    // Ions explain what the gases leave; false: the gases alone.
    bool leftoverIons = true;
};

// A library gas found in the scan. Amounts are N2-equivalent: RGA programs
// calibrate on N2, so a gas's pressure is its summed signal over its
// sensitivity, times N2's mass-28 share of N2's own summed signal.
struct ExplainedGas {
    std::string name;
    std::optional<std::string> formula;  // none for a family
    double sensitivity = 1.0;
    std::string source;
    int mz = 0;                // its strongest m/z
    double intensity = 0.0;    // fitted at mz
    double share = 0.0;        // of the fitted signal summed over all masses, 0..1
    // In the scan's unit; a pressure only where ScanExplanation::pressureUnit
    // is not empty. One standard deviation from the weighted fit.
    double pressure = 0.0;
    double pressureSigma = 0.0;
    double pressureShare = 0.0;  // of the gases' summed pressures, 0..1
    double pressureShareSigma = 0.0;
    // Its strongest mass is saturated: it is at least what is given.
    bool lowerBound = false;
    // Gases that, swapped in for this one, fit as well within the noise
    // (their formulas, or names for families), and the masses that would
    // tell them apart, all of which lie within the noise.
    std::vector<std::string> alternatives;
    std::vector<int> undecidedBy;
    // Without alternatives: the masses where it and the gas that came
    // nearest in its place predict clearly different readings: those whose
    // reading speaks for this gas, and those whose reading speaks for the
    // rival. While any speaks for the rival, the choice is not decided.
    std::vector<int> decidedBy;
    std::vector<int> contradictedBy;
    std::string rival;  // that gas's name; empty when none came near
    // False for a gas of a fixed set none of whose masses the scan read (a
    // scan cut short): its amount is unknown, not 0.
    bool readable = true;
};

// A plain statement about the chamber, with the numbers behind it.
struct Verdict {
    std::string kind;  // "air-leak", "water", "hydrogen", "hydrocarbons", "fluorocarbons", "silicone", "helium", "saturated"
    std::string text;  // "Air leak: N2/O2 3.8, Ar/N2 0.011"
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
    int species = 0;  // index into ScanExplanation::species, or gases when gas
    double intensity = 0.0;
    bool gas = false;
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
    bool gasesTried = false;          // the scan was explained by gases first
    std::string pressureUnit;         // the scan's unit where it is a pressure, else empty
    std::vector<ExplainedGas> gases;  // largest pressure share first
    std::vector<Verdict> verdicts;
    // The ions that explain what the gases leave (or, by ions alone, the
    // scan), strongest first.
    std::vector<ExplainedSpecies> species;
    // The ion fit may choose at most this many ions; when capped it stopped
    // there with masses still unexplained.
    int speciesLimit = 0;
    bool speciesCapped = false;
    // Every mass that is a peak or has a fitted contribution, ascending.
    std::vector<ExplainedMass> masses;
    std::vector<int> unexplained;  // peaks whose residual stands clear of the noise
    std::vector<ExplainedFlank> flanks;  // ascending
    // Peaks read from points past the detector's range: each is at least
    // what it reads, and what explains it at least that share. Ascending.
    std::vector<int> saturated;
    // Masses a background was taken off that read clearly below it: less
    // there than in the background. Ascending.
    std::vector<int> belowBackground;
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
