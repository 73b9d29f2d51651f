#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/isotope_pattern.h"
#include "analysis/scan_explain.h"
#include "analysis/work_control.h"
#include "document/match_text.h"
#include "element_data/element_table.h"
#include "element_data/message_sink.h"
#include "search_oracle.h"
#include "synthetic_scan.h"

namespace molvane {
namespace {

using testing::Formula;
using testing::SelectOnly;
using testing::SyntheticScan;

// One ion of a known mixture: its formula, charge and how much of it there is.
struct Gas {
    std::string formula;
    double amount;
    int charge = 1;
};

// Elements in table order, "++" for charge 2: "H2O", "HO", "Ar++".
std::string Name(const ElementTable& table, const Ion& ion)
{
    return FormulaText(table, ion.composition) + (ion.charge == 2 ? "++" : "");
}

std::string Name(const ElementTable& table, const Gas& gas)
{
    return Name(table, Ion{Formula(table, gas.formula), gas.charge});
}

// A scan from 1 to 100 of a mixture: each ion's isotope pattern times its
// amount, plus noise between 0 and `noise` at every mass, as an RGA prints
// it to three significant digits. Every mass is reported.
MeasuredSpectrum Scan(const ElementTable& table, const std::vector<Gas>& gases, double noise, std::uint32_t seed = 7)
{
    SyntheticScan scan(1, 100);
    for (const Gas& gas : gases)
        scan.AddIon(table, Formula(table, gas.formula), gas.amount, gas.charge);
    return scan.AddNoise(noise, seed).Round(3).Spectrum();
}

class Explaining : public ::testing::Test {
protected:
    std::vector<std::string> SpeciesNames(const ScanExplanation& explanation) const
    {
        std::vector<std::string> names;
        for (const ExplainedSpecies& s : explanation.species)
            names.push_back(Name(table, s.ion));
        return names;
    }
    const ExplainedSpecies* Find(const ScanExplanation& explanation, const std::string& name) const
    {
        for (const ExplainedSpecies& s : explanation.species) {
            if (Name(table, s.ion) == name)
                return &s;
        }
        return nullptr;
    }
    static const ExplainedMass* MassAt(const ScanExplanation& explanation, int mass)
    {
        for (const ExplainedMass& m : explanation.masses) {
            if (m.mass == mass)
                return &m;
        }
        return nullptr;
    }
    // Names of the species, as a sorted set, against the gases expected.
    std::set<std::string> Expected(const std::vector<Gas>& gases) const
    {
        std::set<std::string> names;
        for (const Gas& gas : gases)
            names.insert(Name(table, gas));
        return names;
    }
    // The bookkeeping every explanation keeps: contributions add up to the
    // fitted value, residuals are measured less fitted, the lists are in
    // their promised order.
    void ExpectConsistent(const ScanExplanation& explanation) const
    {
        for (std::size_t i = 1; i < explanation.species.size(); ++i)
            EXPECT_GE(explanation.species[i - 1].intensity, explanation.species[i].intensity);
        double shares = 0.0;
        for (const ExplainedSpecies& s : explanation.species)
            shares += s.share;
        if (!explanation.species.empty()) {
            EXPECT_NEAR(shares, 1.0, 1e-9);
        }
        for (std::size_t i = 1; i < explanation.masses.size(); ++i)
            EXPECT_LT(explanation.masses[i - 1].mass, explanation.masses[i].mass);
        for (const ExplainedMass& m : explanation.masses) {
            double sum = 0.0;
            for (std::size_t c = 0; c < m.contributions.size(); ++c) {
                sum += m.contributions[c].intensity;
                ASSERT_LT(m.contributions[c].species, static_cast<int>(explanation.species.size()));
                if (c > 0) {
                    EXPECT_GE(m.contributions[c - 1].intensity, m.contributions[c].intensity);
                }
            }
            // Contributions too small to show are left out of the list, not of the fitted value.
            EXPECT_NEAR(sum, m.fitted,
                        0.01 * explanation.noiseFloor * static_cast<double>(explanation.species.size()) + 1e-12 * m.fitted)
                << m.mass;
            EXPECT_DOUBLE_EQ(m.residual, m.measured - m.fitted) << m.mass;
        }
    }

    RecordingMessageSink messages;
    ElementTable table{messages};
};

// Air with a little water and carbon dioxide, as an RGA on a leaking
// chamber sees it, with the fragment ions of its gases.
const std::vector<Gas> kAirLeak{
    {"N2", 1.0},    {"O2", 0.27},   {"Ar", 0.012}, {"H2O", 0.05}, {"CO2", 0.004},
    {"O", 0.03},    {"OH", 0.012},  {"N", 0.07},   {"C", 0.0006},
};

TEST_F(Explaining, AnAirLeakIsItsGasesAndFragmentsWithIsotopePeaksGivenToTheirParents)
{
    ASSERT_TRUE(SelectOnly(table, {"H", "C", "N", "O", "Ar"}));
    const MeasuredSpectrum scan = Scan(table, kAirLeak, 1e-7);
    for (int maxAtoms : {4, 6}) {
        SCOPED_TRACE(maxAtoms);
        ExplainOptions options;
        options.maxAtoms = maxAtoms;
        const ScanExplanation explanation = ExplainScan(table, scan, options);
        const std::vector<std::string> names = SpeciesNames(explanation);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), Expected(kAirLeak))
            << ::testing::PrintToString(names);
        EXPECT_TRUE(explanation.unexplained.empty()) << ::testing::PrintToString(explanation.unexplained);
        ASSERT_FALSE(explanation.species.empty());
        EXPECT_EQ(Name(table, explanation.species.front().ion), "N2");
        EXPECT_EQ(explanation.species.front().mz, 28);
        EXPECT_FALSE(explanation.cancelled);
        ExpectConsistent(explanation);

        // Isotope peaks: each a peak of the scan, each the contribution of its parent.
        const std::pair<int, std::string> isotopes[] = {{29, "N2"}, {33, "O2"},  {34, "O2"}, {36, "Ar"},
                                                        {38, "Ar"}, {45, "CO2"}, {46, "CO2"}};
        for (const auto& [mass, parent] : isotopes) {
            EXPECT_TRUE(std::binary_search(explanation.peaks.begin(), explanation.peaks.end(), mass)) << mass;
            const ExplainedMass* m = MassAt(explanation, mass);
            ASSERT_NE(m, nullptr) << mass;
            ASSERT_FALSE(m->contributions.empty()) << mass;
            EXPECT_EQ(Name(table, explanation.species[static_cast<std::size_t>(m->contributions.front().species)].ion),
                      parent)
                << mass;
            EXPECT_LT(std::abs(m->residual), 0.05 * m->measured) << mass;
        }
        // The strongest ions are told apart from what shares their mass.
        for (const char* gas : {"N2", "O2", "Ar", "CO2", "H2O"}) {
            const ExplainedSpecies* s = Find(explanation, Name(table, Gas{gas, 1.0}));
            ASSERT_NE(s, nullptr) << gas;
            EXPECT_TRUE(s->alternatives.empty()) << gas << ": " << Name(table, s->alternatives.front());
        }
        // Amounts as mixed, at the strongest m/z.
        const ExplainedSpecies* o2 = Find(explanation, "O2");
        ASSERT_NE(o2, nullptr);
        EXPECT_NEAR(o2->intensity, scan.At(32), 0.01 * scan.At(32));
    }
}

// Noise that hides the isotope peaks of the fragments leaves O, CH4 and NH2
// at 16 alike; the simplest is named and the others are its alternatives,
// whichever entered the fit first. Doubly charged ions add more look-alikes.
TEST_F(Explaining, WhenTheNoiseHidesTheDifferenceTheSimplestIonIsNamed)
{
    ASSERT_TRUE(SelectOnly(table, {"H", "C", "N", "O", "Ar"}));
    ExplainOptions options;
    options.maxAtoms = 6;
    options.doublyCharged = true;
    const ScanExplanation explanation = ExplainScan(table, Scan(table, kAirLeak, 1e-4), options);
    const std::vector<std::string> names = SpeciesNames(explanation);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), Expected(kAirLeak)) << ::testing::PrintToString(names);
    const ExplainedSpecies* o = Find(explanation, "O");
    ASSERT_NE(o, nullptr);
    std::set<std::string> alternatives;
    for (const Ion& ion : o->alternatives)
        alternatives.insert(Name(table, ion));
    for (const char* other : {"H4C", "H2N", "O2++"})
        EXPECT_EQ(alternatives.count(other), 1u) << other << " in " << ::testing::PrintToString(alternatives);
    EXPECT_TRUE(explanation.unexplained.empty()) << ::testing::PrintToString(explanation.unexplained);
    ExpectConsistent(explanation);
}

TEST_F(Explaining, ChlorineCompoundsShowTheirChlorineIsotopes)
{
    ASSERT_TRUE(SelectOnly(table, {"H", "C", "Cl"}));
    // What carbon tetrachloride and hydrogen chloride leave in an ion source.
    const std::vector<Gas> gases{{"CCl3", 1.0}, {"CCl2", 0.35}, {"CCl", 0.25}, {"Cl", 0.2}, {"HCl", 0.3}};
    MeasuredSpectrum scan = Scan(table, gases, 1e-6);
    // CCl3 reaches to 123: this scan goes on to 130.
    {
        MeasuredSpectrum wide = scan;
        const SyntheticScan tail =
            SyntheticScan(101, 130).AddIon(table, Formula(table, "CCl3"), 1.0).AddNoise(1e-6, 3);
        for (const auto& [mass, value] : tail.Readings()) {
            wide.intensity[static_cast<std::size_t>(mass)] = value;
            wide.reported[static_cast<std::size_t>(mass)] = true;
        }
        scan = wide;
    }
    ExplainOptions options;
    options.maxAtoms = 4;
    const ScanExplanation explanation = ExplainScan(table, scan, options);
    const std::vector<std::string> names = SpeciesNames(explanation);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), Expected(gases)) << ::testing::PrintToString(names);
    EXPECT_TRUE(explanation.unexplained.empty()) << ::testing::PrintToString(explanation.unexplained);
    ExpectConsistent(explanation);
    // The chlorine-37 peaks belong to the ion two masses lighter.
    const std::pair<int, std::string> heavier[] = {{37, "Cl"}, {38, "HCl"}, {49, "CCl"}, {84, "CCl2"},
                                                   {86, "CCl2"}, {119, "CCl3"}, {121, "CCl3"}, {123, "CCl3"}};
    for (const auto& [mass, parent] : heavier) {
        const ExplainedMass* m = MassAt(explanation, mass);
        ASSERT_NE(m, nullptr) << mass;
        ASSERT_FALSE(m->contributions.empty()) << mass;
        EXPECT_EQ(Name(table, explanation.species[static_cast<std::size_t>(m->contributions.front().species)].ion), parent)
            << mass;
    }
}

// Ions of charge 2 at half their mass: Ar++ at 20 (nothing of H, C, N and O
// with up to 4 atoms has mass 20), CO2++ at 22 and 23 (its 45 falls at 22.5,
// between the whole masses), N2++ at 14, told from N+ by N+'s 15.
TEST_F(Explaining, DoublyChargedIonsExplainTheirHalfMassesOnlyWhenAskedFor)
{
    ASSERT_TRUE(SelectOnly(table, {"H", "C", "N", "O", "Ar"}));
    struct Case {
        std::vector<Gas> gases;
        std::string doubly;
        int mz;
        int odd;  // a mass the doubly charged ion reaches only through an even isotopologue, or 0
    };
    const Case cases[] = {
        {{{"Ar", 1.0}, {"Ar", 0.12, 2}}, "Ar++", 20, 18},
        {{{"CO2", 1.0}, {"CO2", 0.05, 2}}, "CO2++", 22, 23},
        {{{"N2", 1.0}, {"N2", 0.03, 2}}, "N2++", 14, 0},
    };
    for (const Case& c : cases) {
        const MeasuredSpectrum scan = Scan(table, c.gases, 1e-6);
        for (bool doubly : {false, true}) {
            SCOPED_TRACE(c.doubly + (doubly ? " looked for" : " not looked for"));
            ExplainOptions options;
            options.maxAtoms = 4;
            options.doublyCharged = doubly;
            const ScanExplanation explanation = ExplainScan(table, scan, options);
            ExpectConsistent(explanation);
            const std::vector<std::string> names = SpeciesNames(explanation);
            ASSERT_NE(Find(explanation, Name(table, c.gases.front())), nullptr) << ::testing::PrintToString(names);
            const ExplainedMass* seen = MassAt(explanation, c.mz);
            ASSERT_NE(seen, nullptr);
            if (!doubly) {
                for (const ExplainedSpecies& s : explanation.species)
                    EXPECT_EQ(s.ion.charge, 1);
                // No singly charged ion explains the half mass: none of at
                // most 4 atoms has mass 20 or 22, and N+ at 14 would put its
                // 15N at 15, where the scan holds only noise. It stays
                // unexplained, little of it fitted.
                EXPECT_EQ(std::count(explanation.unexplained.begin(), explanation.unexplained.end(), c.mz), 1)
                    << ::testing::PrintToString(explanation.unexplained);
                EXPECT_LT(seen->fitted, 0.2 * seen->measured);
                continue;
            }
            EXPECT_EQ(Expected(c.gases), std::set<std::string>(names.begin(), names.end()))
                << ::testing::PrintToString(names);
            // Doubly charged ions are atoms and small molecules: none of 4
            // atoms (H2CN++ beside N2++, CN2O++ beside N2), whatever maxAtoms.
            for (const ExplainedSpecies& s : explanation.species) {
                std::vector<Ion> ions = s.alternatives;
                ions.push_back(s.ion);
                for (const Ion& each : ions) {
                    const int atoms = std::accumulate(each.composition.begin(), each.composition.end(), 0);
                    EXPECT_TRUE(each.charge == 1 || atoms <= kMaxDoublyChargedAtoms) << Name(table, each);
                }
            }
            const ExplainedSpecies* ion = Find(explanation, c.doubly);
            ASSERT_NE(ion, nullptr);
            EXPECT_EQ(ion->mz, c.mz);
            EXPECT_EQ(ion->mass, 2 * c.mz);
            EXPECT_EQ(ion->ion.charge, 2);
            EXPECT_NEAR(ion->intensity, scan.At(c.mz), 0.01 * scan.At(c.mz));
            EXPECT_TRUE(explanation.unexplained.empty()) << ::testing::PrintToString(explanation.unexplained);
            if (c.odd > 0) {
                const ExplainedMass* odd = MassAt(explanation, c.odd);
                ASSERT_NE(odd, nullptr);
                ASSERT_FALSE(odd->contributions.empty());
                EXPECT_EQ(explanation.species[static_cast<std::size_t>(odd->contributions.front().species)].ion.charge, 2);
                EXPECT_LT(std::abs(odd->residual), 0.05 * odd->measured);
            }
        }
    }
}

// N2 and CO differ at 29 (0.73% against 1.1%) and 30 (CO's 0.2%). Under
// noise that hides 29 and 30 the scan cannot tell them apart, and says so;
// with a clean 29 and 30 it names the right one alone.
TEST_F(Explaining, NitrogenAndCarbonMonoxideAreAlternativesOnlyWhenTheNoiseHidesTheirIsotopes)
{
    ASSERT_TRUE(SelectOnly(table, {"H", "C", "N", "O"}));
    struct Case {
        const char* gas;
        double noise;
        bool told;  // the other is no alternative
    };
    const Case cases[] = {
        {"N2", 1e-5, true},
        {"CO", 1e-5, true},
        {"N2", 0.02, false},
        {"CO", 0.02, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gas) + " under noise " + std::to_string(c.noise));
        const std::string other = std::string(c.gas) == "N2" ? "CO" : "N2";
        ExplainOptions options;
        options.maxAtoms = 4;
        const ScanExplanation explanation = ExplainScan(table, Scan(table, {{c.gas, 1.0}}, c.noise), options);
        ASSERT_EQ(explanation.species.size(), 1u) << ::testing::PrintToString(SpeciesNames(explanation));
        const ExplainedSpecies& s = explanation.species.front();
        std::set<std::string> alternatives;
        for (const Ion& ion : s.alternatives)
            alternatives.insert(Name(table, ion));
        if (c.told) {
            EXPECT_EQ(Name(table, s.ion), c.gas);
            EXPECT_EQ(alternatives.count(other), 0u);
        } else {
            const std::string chosen = Name(table, s.ion);
            ASSERT_TRUE(chosen == "N2" || chosen == "CO") << chosen;
            EXPECT_EQ(alternatives.count(chosen == "N2" ? "CO" : "N2"), 1u) << ::testing::PrintToString(alternatives);
        }
        EXPECT_TRUE(explanation.unexplained.empty());
    }
}

TEST_F(Explaining, NoiseFloorComesFromTheQuietMasses)
{
    ASSERT_TRUE(SelectOnly(table, {"H", "C", "N", "O", "Ar"}));
    const MeasuredSpectrum noisy = Scan(table, kAirLeak, 1e-3);
    const double floor = EstimateNoiseFloor(noisy);
    // Noise up to 1e-3 on every mass: the floor sits about at its top.
    EXPECT_GT(floor, 0.5e-3);
    EXPECT_LT(floor, 2e-3);

    // One tiny reading among them moves it little, though it is the smallest reported.
    MeasuredSpectrum stray = noisy;
    stray.intensity[60] = 1e-12;
    stray.smallestReported = 1e-12;
    EXPECT_NEAR(EstimateNoiseFloor(stray), floor, 0.1 * floor);

    // A scan cut at its detection limit reads 0 where it is quiet: the floor
    // is then its smallest readings, not a single stray one.
    MeasuredSpectrum cut = Scan(table, kAirLeak, 0.0);
    for (double& value : cut.intensity) {
        if (value < 1e-5)
            value = 0.0;
    }
    cut.intensity[60] = 1e-12;
    const double cutFloor = EstimateNoiseFloor(cut);
    EXPECT_GT(cutFloor, 1e-6);
    EXPECT_LT(cutFloor, 1e-4);

    EXPECT_EQ(EstimateNoiseFloor(MeasuredSpectrum{}), 0.0);

    // The user's floor stands, and only what is clear of it is a peak.
    ExplainOptions options;
    options.maxAtoms = 4;
    options.noiseFloor = 0.01;
    const ScanExplanation explanation = ExplainScan(table, noisy, options);
    EXPECT_EQ(explanation.noiseFloor, 0.01);
    EXPECT_FALSE(explanation.noiseFloorEstimated);
    for (int peak : explanation.peaks)
        EXPECT_GT(noisy.At(peak), 0.03) << peak;
    EXPECT_TRUE(std::binary_search(explanation.peaks.begin(), explanation.peaks.end(), 32));
    EXPECT_FALSE(std::binary_search(explanation.peaks.begin(), explanation.peaks.end(), 40));  // 0.012

    options.noiseFloor = 0.0;
    const ScanExplanation estimated = ExplainScan(table, noisy, options);
    EXPECT_TRUE(estimated.noiseFloorEstimated);
    EXPECT_EQ(estimated.noiseFloor, floor);
    EXPECT_TRUE(std::binary_search(estimated.peaks.begin(), estimated.peaks.end(), 40));
}

TEST_F(Explaining, ScansWithNothingInThemExplainNothing)
{
    ASSERT_TRUE(SelectOnly(table, {"H", "C", "N", "O", "Ar"}));
    MeasuredSpectrum zero;
    for (int mass = 1; mass <= 100; ++mass)
        zero.reported[static_cast<std::size_t>(mass)] = true;
    MeasuredSpectrum nothingSelected = Scan(table, kAirLeak, 1e-6);
    for (const MeasuredSpectrum& scan : {MeasuredSpectrum{}, zero}) {
        WorkControl work;
        const ScanExplanation explanation = ExplainScan(table, scan, {}, &work);
        EXPECT_TRUE(explanation.species.empty());
        EXPECT_TRUE(explanation.peaks.empty());
        EXPECT_TRUE(explanation.masses.empty());
        EXPECT_TRUE(explanation.unexplained.empty());
        EXPECT_FALSE(explanation.cancelled);
        EXPECT_EQ(explanation.noiseFloor, 0.0);
        // Nothing to do is still done.
        EXPECT_EQ(work.Done(), 1);
        EXPECT_EQ(work.Total(), std::optional<std::uint64_t>(1));
    }
    // Peaks but nothing to explain them with: every peak is unexplained.
    ASSERT_TRUE(SelectOnly(table, {}));
    const ScanExplanation explanation = ExplainScan(table, nothingSelected, {});
    EXPECT_TRUE(explanation.species.empty());
    EXPECT_FALSE(explanation.peaks.empty());
    EXPECT_EQ(explanation.unexplained, explanation.peaks);
}

// The work tells how far it has come, in steps of its own, and stops where
// it reports once asked, keeping what it had found by then.
TEST_F(Explaining, ProgressReportsAndCancelKeepsWhatWasFound)
{
    ASSERT_TRUE(SelectOnly(table, {"H", "C", "N", "O", "Ar"}));
    const MeasuredSpectrum scan = Scan(table, kAirLeak, 1e-7);
    ExplainOptions options;
    options.maxAtoms = 6;

    // Watched from a second thread as it runs: never past the total, never back.
    WorkControl work;
    std::vector<std::pair<long long, std::optional<std::uint64_t>>> seen;
    ScanExplanation full;
    {
        std::jthread watcher([&work, &seen](std::stop_token ended) {
            while (!ended.stop_requested()) {
                seen.emplace_back(work.Done(), work.Total());
                std::this_thread::yield();
            }
        });
        full = ExplainScan(table, scan, options, &work);
    }
    ASSERT_FALSE(full.cancelled);
    ASSERT_TRUE(work.Total().has_value());
    const auto total = static_cast<long long>(*work.Total());
    EXPECT_GE(total, 3);
    EXPECT_EQ(work.Done(), total);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].second) {
            EXPECT_LE(seen[i].first, static_cast<long long>(*seen[i].second));
        }
        if (i > 0) {
            EXPECT_GE(seen[i].first, seen[i - 1].first);
        }
    }

    const auto expectWhatItHad = [&](const ScanExplanation& part) {
        EXPECT_EQ(part.peaks, full.peaks);
        EXPECT_EQ(part.noiseFloor, full.noiseFloor);
        EXPECT_LE(part.species.size(), full.species.size() + 2);
        ExpectConsistent(part);
    };
    // Asked before it starts: it stops at its first report, nothing fitted.
    {
        std::stop_source stop;
        stop.request_stop();
        WorkControl stopped(stop.get_token());
        const ScanExplanation part = ExplainScan(table, scan, options, &stopped);
        EXPECT_TRUE(part.cancelled);
        EXPECT_EQ(stopped.Done(), 0);
        EXPECT_TRUE(part.species.empty());
        expectWhatItHad(part);
    }
    // Asked as it passes each step in turn: it stops at a later report (or,
    // asked too late, ends as it would have).
    for (long long at = 1; at < total; ++at) {
        SCOPED_TRACE(at);
        std::stop_source stop;
        WorkControl stopping(stop.get_token());
        ScanExplanation part;
        {
            std::jthread watcher([&stopping, &stop, at](std::stop_token ended) {
                while (!ended.stop_requested() && stopping.Done() < at)
                    std::this_thread::yield();
                stop.request_stop();
            });
            part = ExplainScan(table, scan, options, &stopping);
        }
        expectWhatItHad(part);
        if (part.cancelled) {
            EXPECT_GE(stopping.Done(), at);
            EXPECT_LE(stopping.Done(), total);
        } else {
            EXPECT_EQ(SpeciesNames(part), SpeciesNames(full));
        }
    }
}

// Every built-in element: hundreds of compositions at the heavier peaks,
// and thousands more as doubly charged ions, of which only the best few are
// fitted. The gases with telling isotope patterns are found and every peak
// is explained. At 16 to 20 look-alikes can fit as well as H2O and OH (LiB:
// its 6Li and 10B give 17 a quarter of 18, as OH does beside H2O), and with
// little noise on 19 and 20 they do.
// Real scans: test.sac's Ar 40 sits past the detector's range in every
// cycle, with 39 on its rising side; airdemo.sac stays within its range.
TEST_F(Explaining, SaysWhichPeaksAreSaturatedAndWhichMassesAreFlanks)
{
    ASSERT_TRUE(SelectOnly(table, {"H", "C", "N", "O", "Ar"}));
    struct Case {
        const char* file;
        std::vector<int> saturated;
        std::vector<std::pair<int, int>> flanks;
    };
    const Case cases[] = {
        {"quadstar-sac/test.sac", {40}, {{39, 40}}},
        {"quadstar-sac/airdemo.sac", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MeasuredSpectrum scan;
        const SpectrumReadResult read =
            ReadMeasuredSpectrumFile(std::string(MOLVANE_REAL_SCANS_DIR) + "/" + c.file, scan);
        ASSERT_TRUE(read.ok) << read.message;
        ExplainOptions options;
        options.maxAtoms = 4;
        const ScanExplanation explanation = ExplainScan(table, scan, options);
        EXPECT_EQ(explanation.saturated, c.saturated);
        std::vector<std::pair<int, int>> flanks;
        for (const ExplainedFlank& flank : explanation.flanks)
            flanks.emplace_back(flank.mass, flank.of);
        EXPECT_EQ(flanks, c.flanks);
        for (const auto& [mass, of] : flanks)
            EXPECT_FALSE(std::binary_search(explanation.peaks.begin(), explanation.peaks.end(), mass)) << mass;
    }
}

TEST_F(Explaining, EveryElementSelectedTrimsThePeaksAndStillFindsTheGases)
{
    struct Case {
        double noise;
        bool water;  // H2O, OH and O found as such
    };
    for (const Case& c : {Case{1e-6, true}, Case{1e-7, false}}) {
        const MeasuredSpectrum scan = Scan(table, kAirLeak, c.noise);
        for (bool doubly : {false, true}) {
            SCOPED_TRACE(std::to_string(c.noise) + (doubly ? ", doubly charged too" : ""));
            ExplainOptions options;
            options.maxAtoms = 6;
            options.doublyCharged = doubly;
            const ScanExplanation explanation = ExplainScan(table, scan, options);
            for (int peak : explanation.trimmedPeaks)
                EXPECT_TRUE(std::binary_search(explanation.peaks.begin(), explanation.peaks.end(), peak)) << peak;
            // Of 18's compositions few are chemically possible: not trimmed.
            for (int peak : {28, 32, 40, 44})
                EXPECT_TRUE(std::binary_search(explanation.trimmedPeaks.begin(), explanation.trimmedPeaks.end(), peak))
                    << peak;
            const std::vector<std::string> names = SpeciesNames(explanation);
            if (c.water) {
                EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), Expected(kAirLeak))
                    << ::testing::PrintToString(names);
            }
            for (const char* gas : {"N2", "O2", "Ar", "CO2", "N", "C"}) {
                const ExplainedSpecies* s = Find(explanation, Name(table, Gas{gas, 1.0}));
                ASSERT_NE(s, nullptr) << gas << " in " << ::testing::PrintToString(names);
                EXPECT_TRUE(s->alternatives.empty()) << gas;
            }
            EXPECT_TRUE(explanation.unexplained.empty()) << ::testing::PrintToString(explanation.unexplained);
            ExpectConsistent(explanation);
        }
    }
}

}  // namespace
}  // namespace molvane

namespace molvane {
namespace {

// A heavy peak with every element selected has tens of millions of
// compositions; only the first maxScoredPerPeak are scored, and the peak says so.
TEST(ExplainingBounds, AHeavyPeakScoresAtMostItsLimitAndSaysSo)
{
    RecordingMessageSink messages;
    ElementTable table(messages);  // every element selected
    MeasuredSpectrum spectrum;
    for (int mass = 1; mass < 320; ++mass) {
        spectrum.intensity[static_cast<std::size_t>(mass)] = 1e-13 * (1.0 + 0.3 * std::sin(mass));
        spectrum.reported[static_cast<std::size_t>(mass)] = true;
    }
    spectrum.intensity[28] = 1e-9;
    spectrum.intensity[300] = 1e-9;
    ExplainOptions options;
    options.maxAtoms = 10;
    options.maxScoredPerPeak = 5000;
    WorkControl work;
    const ScanExplanation explanation = ExplainScan(table, spectrum, options, &work);
    EXPECT_FALSE(explanation.cancelled);
    EXPECT_EQ(explanation.cappedPeaks, (std::vector<int>{300}));  // 28 has fewer
    EXPECT_FALSE(explanation.species.empty());
    EXPECT_GT(work.Done(), 0);

    // Under the limit nothing is capped.
    options.maxAtoms = 2;
    EXPECT_TRUE(ExplainScan(table, spectrum, options).cappedPeaks.empty());
}

}  // namespace
}  // namespace molvane
