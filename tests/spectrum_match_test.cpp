#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stop_token>
#include <tuple>

#include "analysis/noise_floor.h"
#include "analysis/isotope_pattern.h"
#include "analysis/ranked_search.h"
#include "analysis/spectrum_match.h"
#include "document/match_text.h"
#include "document/peak_analysis.h"
#include "element_data/element_table.h"
#include "search_oracle.h"
#include "synthetic_scan.h"

namespace molvane {
namespace {

using testing::EveryComposition;
using testing::Formula;
using testing::ScanOf;
using testing::SelectOnly;
using testing::SyntheticScan;

// What an RGA would report for a pure gas: the pattern times an ion current,
// nothing below the detection limit, three significant digits, and every
// mass of a scan from 1 to 100 reported (zero where nothing was seen).
MeasuredSpectrum MeasuredGas(const ElementTable& table, const std::string& gas, double current, double limit)
{
    return SyntheticScan(1, 100).AddIon(table, Formula(table, gas), current).Limit(limit).Round(3).Spectrum();
}

// Enough elements for 1881 compositions at 70 with up to 8 atoms.
const std::vector<std::string> kLightElements{"H",  "He", "Li", "Be", "B",  "C",  "N", "O", "F",
                                              "Ne", "Na", "Mg", "Al", "Si", "P", "S", "Cl", "Ar"};

class Matching : public ::testing::Test {
protected:
    RecordingMessageSink messages;
    ElementTable table{messages};
    ResultStore store;
    Ranking ranking;
};

// Known gases measured on their own: the gas itself must come first among
// every composition of the same nominal mass.
TEST_F(Matching, RanksTheMeasuredGasFirst)
{
    struct Case {
        std::string gas;
        int peak;
        std::vector<std::string> elements;
        int maxAtoms;
    };
    const Case cases[] = {
        {"CO2", 44, {"H", "C", "N", "O"}, 10},  // against N2O, C2H4O, C3H8, ...
        {"N2O", 44, {"H", "C", "N", "O"}, 10},
        {"N2", 28, {"H", "C", "N", "O"}, 10},  // against CO and C2H4
        {"CO", 28, {"H", "C", "N", "O"}, 10},
        {"Ar", 40, {"H", "C", "N", "O", "Ar"}, 10},  // isotopes on the lighter side
        {"Cl2", 70, {"H", "C", "N", "O", "Cl"}, 10},  // 72 and 74 carry a third of it
        {"H2O", 18, {"H", "C", "N", "O"}, 10},
        {"Kr", 84, {"H", "C", "N", "O", "Ar", "Kr"}, 8},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SelectOnly(table, c.elements));
        const Composition gas = Formula(table, c.gas);
        const MeasuredSpectrum spectrum = MeasuredGas(table, c.gas, 1e-9, 1e-14);
        ASSERT_EQ(RankCompositions(table, c.peak, c.maxAtoms, spectrum, NoiseFloor(spectrum, 0.0, kRankingNoiseFloor), {},
                                   store, ranking),
                  SearchStatus::Done);
        ASSERT_GT(store.resultCount, 1) << c.peak;
        const int best = ranking.rankOrder.front();
        EXPECT_EQ(store.CompositionAt(best), gas) << "peak " << c.peak << ": best is "
                                                  << FormulaText(table, store.CompositionAt(best));
        EXPECT_GT(MatchScore(ranking.misfits[static_cast<std::size_t>(best)]), 99.9);
        // The runner-up is told apart, not tied.
        EXPECT_LT(ranking.misfits[static_cast<std::size_t>(best)],
                  ranking.misfits[static_cast<std::size_t>(ranking.rankOrder[1])]);
        EXPECT_TRUE(ranking.complete);
    }
}

TEST_F(Matching, TypedInSpectraOfCommonGasesRankTheRightCandidate)
{
    // Intensities as a user types them from a printout, not computed here.
    ASSERT_TRUE(SelectOnly(table, {"H", "C", "N", "O"}));
    struct Case {
        MeasuredSpectrum spectrum;
        int peak;
        std::string expected;
    };
    const Case cases[] = {
        {ScanOf({{43, 0.01}, {44, 100.0}, {45, 1.18}, {46, 0.41}, {47, 0.01}}), 44, "CO2"},
        {ScanOf({{27, 0.01}, {28, 100.0}, {29, 0.74}, {30, 0.01}}), 28, "N2"},
        {ScanOf({{27, 0.01}, {28, 100.0}, {29, 1.14}, {30, 0.21}}), 28, "CO"},
    };
    for (const Case& c : cases) {
        RankCompositions(table, c.peak, 10, c.spectrum, NoiseFloor(c.spectrum, 0.0, kRankingNoiseFloor), {}, store, ranking);
        ASSERT_GT(store.resultCount, 0);
        EXPECT_EQ(FormulaText(table, store.CompositionAt(ranking.rankOrder.front())), c.expected) << c.peak;
    }
}

// One scan of a leaky chamber: water, nitrogen, oxygen, argon and carbon
// dioxide together. Each peak asked about ranks its own gas first, though
// the neighbours of one gas lie in the window of another (Ar's 36 and 38,
// O2's 34, CO2's 45 and 46).
TEST_F(Matching, EachPeakOfAMixtureRanksItsOwnGasFirst)
{
    ASSERT_TRUE(SelectOnly(table, {"H", "C", "N", "O", "Ar"}));
    const std::pair<std::string, double> gases[] = {
        {"H2O", 3e-9}, {"N2", 8e-9}, {"O2", 2e-9}, {"Ar", 1e-10}, {"CO2", 5e-11},
    };
    SyntheticScan scan(1, 100);
    for (const auto& [gas, current] : gases)
        scan.AddIon(table, Formula(table, gas), current);
    const MeasuredSpectrum mixture = scan.Limit(1e-15).Round(3).Spectrum();
    const std::pair<int, std::string> peaks[] = {{18, "H2O"}, {28, "N2"}, {32, "O2"}, {40, "Ar"}, {44, "CO2"}};
    for (const auto& [peak, expected] : peaks) {
        RankCompositions(table, peak, 10, mixture, NoiseFloor(mixture, 0.0, kRankingNoiseFloor), {}, store, ranking);
        ASSERT_GT(store.resultCount, 1);
        EXPECT_EQ(FormulaText(table, store.CompositionAt(ranking.rankOrder.front())), expected) << peak;
    }
}

TEST_F(Matching, PredictionsBelowTheNoiseFloorCostNothingButUnexplainedSignalDoes)
{
    ASSERT_TRUE(SelectOnly(table, {"N"}));
    const Composition n2 = Formula(table, "N2");
    const IsotopePattern pattern = ComputeIsotopePattern(table, n2);
    BinSpan span{28, 30};
    ASSERT_GT(pattern[30], 0.0);
    ASSERT_LT(pattern[30], 1e-4);
    // 30 is predicted at about 1e-5 of the peak, below a floor of 1e-3: its absence is no fault.
    const double p29 = pattern[29] / pattern[28];
    const MeasuredSpectrum clean = ScanOf({{27, 1e-3}, {28, 1.0}, {29, p29}, {30, 0.0}, {31, 1e-3}});
    EXPECT_NEAR(MatchMisfit(pattern, span, 28, clean, 1e-3), 0.0, 1e-15);
    // Without a floor the same absence counts, if only a little, and so does the noise at 27;
    // 31 lies outside the window of 26 to 30.
    const double p30 = pattern[30] / pattern[28];
    EXPECT_NEAR(MatchMisfit(pattern, span, 28, clean, 0.0), std::sqrt(1e-6 + p30 * p30), 1e-15);
    // A peak at 30 well above the floor that N2 cannot explain counts against it.
    const MeasuredSpectrum extra = ScanOf({{27, 1e-3}, {28, 1.0}, {29, p29}, {30, 0.02}, {31, 1e-3}});
    EXPECT_NEAR(MatchMisfit(pattern, span, 28, extra, 1e-3), 0.02 - 1e-3, 1e-9);
    EXPECT_NEAR(MatchScore(MatchMisfit(pattern, span, 28, extra, 1e-3)), 98.1, 1e-6);
    // So does signal two masses lighter, where N2 predicts nothing at all.
    const MeasuredSpectrum lighter = ScanOf({{26, 0.05}, {28, 1.0}, {29, p29}});
    EXPECT_NEAR(MatchMisfit(pattern, span, 28, lighter, 0.0), std::hypot(0.05, pattern[30] / pattern[28]), 1e-9);
}

TEST_F(Matching, WithoutAMeasuredCentralPeakNothingIsScored)
{
    ASSERT_TRUE(SelectOnly(table, {"H", "C", "N", "O"}));
    const MeasuredSpectrum spectrum = ScanOf({{27, 1.0}, {29, 0.5}});
    RankingLimits limits;
    limits.maxScored = 0;  // nothing is scored, so the limit does not matter
    RankCompositions(table, 28, 10, spectrum, 0.0, limits, store, ranking);
    ASSERT_EQ(store.resultCount, 4);  // C2H4, CH2N, CO, N2
    EXPECT_EQ(ranking.scored, 0);
    EXPECT_EQ(ranking.existing, 4u);
    for (int row = 0; row < store.resultCount; ++row) {
        EXPECT_TRUE(std::isnan(ranking.misfits[static_cast<std::size_t>(row)]));
        // Unscored results keep search order.
        EXPECT_EQ(ranking.rankOrder[static_cast<std::size_t>(row)], row);
    }
    EXPECT_TRUE(std::isnan(MatchScore(std::nan(""))));
    EXPECT_EQ(MatchScoreText(std::nan("")), "Match    n/a");
    EXPECT_EQ(MatchScoreText(0.0012), "Match  99.88%");
    EXPECT_EQ(MatchScoreText(3.0), "Match   0.00%");
    EXPECT_EQ(MatchScoreText(0.0), "Match 100.00%");
}

// Every composition, scored one by one and sorted; shares no code with the
// ranked search but the score itself.
struct Scored {
    Composition composition;
    double misfit;
};
std::vector<Scored> ScoreEverything(const ElementTable& table, int peak, int maxAtoms, const MeasuredSpectrum& spectrum,
                                    double floor, long long limit)
{
    std::vector<Scored> all;
    for (const Composition& composition : EveryComposition(table, peak, maxAtoms)) {
        if (static_cast<long long>(all.size()) == limit)
            break;
        const IsotopePattern pattern = ComputeIsotopePattern(table, composition);
        BinSpan span{0, kPatternBins - 1};
        all.push_back({composition, MatchMisfit(pattern, span, peak, spectrum, floor)});
    }
    std::stable_sort(all.begin(), all.end(), [](const Scored& a, const Scored& b) {
        if (std::isnan(a.misfit) != std::isnan(b.misfit))
            return std::isnan(b.misfit);
        return !std::isnan(a.misfit) && a.misfit < b.misfit;
    });
    return all;
}

TEST_F(Matching, KeepsTheBestOfEveryCompositionNotTheFirst)
{
    // 1881 compositions at 70; chlorine comes late in search order, behind
    // the 1023 the plain search keeps.
    ASSERT_TRUE(SelectOnly(table, kLightElements));
    const int peak = 70;
    const int maxAtoms = 8;
    const MeasuredSpectrum spectrum = MeasuredGas(table, "Cl2", 1e-9, 1e-14);
    const double floor = NoiseFloor(spectrum, 0.0, kRankingNoiseFloor);
    const std::vector<Scored> expected = ScoreEverything(table, peak, maxAtoms, spectrum, floor, -1);
    ASSERT_GT(expected.size(), 1800u);
    EXPECT_EQ(FormulaText(table, expected.front().composition), "Cl2");

    RankCompositions(table, peak, maxAtoms, spectrum, floor, {}, store, ranking);
    EXPECT_TRUE(ranking.complete);
    EXPECT_EQ(ranking.scored, static_cast<long long>(expected.size()));
    EXPECT_EQ(ranking.existing, expected.size());
    EXPECT_TRUE(store.resultsCut);
    ASSERT_EQ(store.resultCount, kMaxResults);
    for (int place = 0; place < kMaxResults; ++place) {
        const int row = ranking.rankOrder[static_cast<std::size_t>(place)];
        ASSERT_EQ(store.CompositionAt(row), expected[static_cast<std::size_t>(place)].composition) << place;
        ASSERT_EQ(ranking.misfits[static_cast<std::size_t>(row)], expected[static_cast<std::size_t>(place)].misfit);
    }
    // The store stays in search order, each pattern as the plain computation gives it.
    for (int row = 1; row < store.resultCount; ++row) {
        ASSERT_LT(ranking.searchIndex[static_cast<std::size_t>(row - 1)],
                  ranking.searchIndex[static_cast<std::size_t>(row)]);
    }
    for (int row = 0; row < store.resultCount; ++row) {
        const IsotopePattern plain = ComputeIsotopePattern(table, store.CompositionAt(row));
        ASSERT_EQ(store.PatternAt(row), plain) << row;
        const BinSpan span = store.patternSpans[static_cast<std::size_t>(row)];
        for (int bin = 0; bin < kPatternBins; ++bin) {
            if (bin < span.first || bin > span.last) {
                ASSERT_EQ(plain[static_cast<std::size_t>(bin)], 0.0);
            }
        }
    }
}

TEST_F(Matching, StopsAtItsLimitAndSaysHowManyExist)
{
    ASSERT_TRUE(SelectOnly(table, kLightElements));
    const MeasuredSpectrum spectrum = MeasuredGas(table, "Cl2", 1e-9, 1e-14);
    const double floor = NoiseFloor(spectrum, 0.0, kRankingNoiseFloor);
    const std::vector<Composition> every = EveryComposition(table, 70, 8);
    for (const long long limit : {1LL, 100LL, 1500LL}) {
        RankingLimits limits;
        limits.maxScored = limit;
        RankCompositions(table, 70, 8, spectrum, floor, limits, store, ranking);
        EXPECT_FALSE(ranking.complete);
        EXPECT_EQ(ranking.scored, limit);
        EXPECT_EQ(ranking.existing, every.size());
        EXPECT_TRUE(store.resultsCut);
        // The best of those scored, which are the first in search order.
        const std::vector<Scored> expected = ScoreEverything(table, 70, 8, spectrum, floor, limit);
        ASSERT_EQ(store.resultCount, std::min<long long>(limit, kMaxResults));
        EXPECT_EQ(store.CompositionAt(ranking.rankOrder.front()), expected.front().composition);
    }
    // A limit of none scores nothing, and yet says that the list is not
    // complete when compositions exist.
    RankingLimits none;
    none.maxScored = 0;
    RankCompositions(table, 70, 8, spectrum, floor, none, store, ranking);
    EXPECT_EQ(ranking.scored, 0);
    EXPECT_EQ(store.resultCount, 0);
    EXPECT_FALSE(ranking.complete);
    EXPECT_EQ(ranking.existing, every.size());

    // A time budget already spent scores nothing, and still counts.
    RankingLimits spent;
    spent.timeBudget = std::chrono::seconds(0);
    RankCompositions(table, 70, 8, spectrum, floor, spent, store, ranking);
    EXPECT_EQ(ranking.scored, 0);
    EXPECT_EQ(store.resultCount, 0);
    EXPECT_FALSE(ranking.complete);
    EXPECT_EQ(ranking.existing, every.size());
    EXPECT_TRUE(ranking.outOfTime);
    EXPECT_FALSE(ranking.cancelled);

    // A cancelled ranking stops at once, keeps what it scored and says why.
    std::stop_source stop;
    stop.request_stop();
    WorkControl stopped(stop.get_token());
    stopped.SetDone(-1);
    RankingLimits cancelled;
    cancelled.work = &stopped;
    RankCompositions(table, 70, 8, spectrum, floor, cancelled, store, ranking);
    EXPECT_TRUE(ranking.cancelled);
    EXPECT_FALSE(ranking.outOfTime);
    EXPECT_FALSE(ranking.complete);
    EXPECT_EQ(stopped.Done(), ranking.scored);
    EXPECT_EQ(store.resultCount, ranking.scored);
    EXPECT_EQ(ranking.existing, every.size());

    // Not cancelled, the same limits rank everything and report the full count.
    WorkControl goOn;
    cancelled.work = &goOn;
    RankCompositions(table, 70, 8, spectrum, floor, cancelled, store, ranking);
    EXPECT_TRUE(ranking.complete);
    EXPECT_EQ(goOn.Done(), static_cast<long long>(every.size()));
    EXPECT_EQ(goOn.Total(), every.size());
}

TEST_F(Matching, CountsCompositionsWithoutListingThem)
{
    struct Case {
        std::vector<std::string> elements;
        int peak;
        int maxAtoms;
    };
    const Case cases[] = {
        {{"H", "C", "N", "O"}, 28, 4},  {{"H", "C", "N", "O"}, 28, 1},    {{"H", "C", "N", "O"}, 44, 10},
        {{"H", "He", "C", "N", "O", "F", "Ne"}, 60, 14}, {{"H"}, 7, 7}, {{"H"}, 7, 6}, {{"C", "O"}, 13, 10},
        {{"H", "C", "N", "O", "Cl", "Ar", "Kr"}, 120, 12},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SelectOnly(table, c.elements));
        EXPECT_EQ(CountCompositions(table, c.peak, c.maxAtoms), EveryComposition(table, c.peak, c.maxAtoms).size())
            << c.peak << "/" << c.maxAtoms;
    }
    EXPECT_EQ(CountCompositions(table, 0, 10), 0u);
    EXPECT_EQ(CountCompositions(table, 28, 0), 0u);
    // Every element at a high mass: far beyond 64 bits, so it saturates.
    for (ElementRecord& record : table.records)
        record.selected = true;
    EXPECT_EQ(CountCompositions(table, 3000, 3000), std::nullopt);  // too much work to count
    EXPECT_EQ(CountCompositions(table, 2500, 200, 4'000'000'000), std::numeric_limits<std::uint64_t>::max());
}

// The document ranks whatever it shows once a spectrum arrives, and goes
// back to search order without one.
TEST_F(Matching, DocumentRanksWhatItShowsAndReportsInRankOrder)
{
    ASSERT_TRUE(SelectOnly(table, {"C", "N", "O"}));
    PeakAnalysis document(table);
    document.centralPeak = 44;
    document.maxAtoms = 5;
    ASSERT_EQ(document.RunAnalysis(), SearchStatus::Done);
    ASSERT_EQ(document.results.resultCount, 2);  // CO2, N2O in search order
    EXPECT_EQ(CompositionFormula(document, document.ShownRow(0)), "CO2");
    EXPECT_FALSE(document.Ranked());
    const std::string plainReport = document.TextReport();

    // Even with the element list shown, an earlier analysis runs again, ranked.
    document.displayMode = kElementList;
    document.SetSpectrum(MeasuredGas(table, "N2O", 1e-9, 1e-14), "n2o.csv");
    ASSERT_TRUE(document.Ranked());
    EXPECT_EQ(document.displayMode, kSolutions);
    EXPECT_EQ(CompositionFormula(document, document.ShownRow(0)), "N2O");
    EXPECT_EQ(CompositionFormula(document, document.ShownRow(1)), "CO2");
    const std::string report = document.TextReport();
    EXPECT_EQ(report.substr(0, report.find("Match")), "   1  N    2  O    1  ");
    EXPECT_NE(report.find("\r\n   1  44 "), std::string::npos);
    EXPECT_NE(report.find("\r\n   2  C    1  O    2  Match "), std::string::npos);
    EXPECT_TRUE(report.ends_with("%\r\nRanked against n2o.csv: all 2 compositions scored.\r\n")) << report;

    document.sortByMatch = false;
    EXPECT_EQ(CompositionFormula(document, document.ShownRow(0)), "CO2");
    document.ClearSpectrum();
    EXPECT_FALSE(document.Ranked());
    EXPECT_EQ(document.TextReport(), plainReport);
}

TEST_F(Matching, MisfitAgainstTheNoiseAndTheRuleForTies)
{
    // The residual norm in floors: misfit * peak / floor.
    EXPECT_DOUBLE_EQ(NoiseMisfit(0.002, 1e-9, 1e-12), 2.0);
    EXPECT_EQ(NoiseMisfit(0.0, 1e300, 1e-300), 0.0);  // a perfect fit, though peak / floor overflows
    EXPECT_EQ(NoiseMisfit(0.5, 1e300, 1e-300), std::numeric_limits<double>::infinity());
    // Without a misfit, a peak or a floor the noise says nothing.
    for (const auto& [misfit, peak, floor] : {std::tuple{std::nan(""), 1.0, 1e-3}, std::tuple{0.1, 0.0, 1e-3},
                                              std::tuple{0.1, 1.0, 0.0}, std::tuple{0.1, 1.0, -1e-3}})
        EXPECT_TRUE(std::isnan(NoiseMisfit(misfit, peak, floor))) << misfit << " " << peak << " " << floor;

    struct Case {
        double noiseMisfit;
        double best;
        bool tie;
    };
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.0, 0.0, true},        {2.0, 0.0, true},  // two floors still fit as well
        {2.001, 0.0, false},     {44.0, 42.5, true},  // far from a perfect fit, but as far as the best
        {45.2, 1.4, false},      {1.0, 1.4, true},
        {std::nan(""), 0.0, false}, {0.0, std::nan(""), false},  // unscored is never a tie
        {kInf, 0.0, false},      {kInf, kInf, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitsAsWellAsBest(c.noiseMisfit, c.best), c.tie) << c.noiseMisfit << " against " << c.best;
}

// Carbon monoxide as an RGA reports it (the co.csv of the command line
// tests). N2 and H2CN predict 29 and 30 a few thousandths of the peak away
// from it; whether that is a real difference depends on the noise floor.
TEST_F(Matching, CandidatesWithinTheNoiseOfTheBestAreMarkedIndistinguishable)
{
    ASSERT_TRUE(SelectOnly(table, {"H", "C", "N", "O"}));
    PeakAnalysis document(table);
    document.centralPeak = 28;
    document.maxAtoms = 4;
    document.SetSpectrum(ScanOf({{27, 1e-13}, {28, 1e-9}, {29, 1.14e-11}, {30, 2.1e-12}}), "co.csv");
    ASSERT_EQ(document.RunAnalysis(), SearchStatus::Done);
    ASSERT_EQ(document.results.resultCount, 3);
    struct Case {
        double floor;
        std::string best;
        std::vector<std::string> marked;  // in rank order
        const char* bestText;
    };
    const Case cases[] = {
        // The spectrum's smallest value: N2 and H2CN miss by about 40 floors, CO by 1.4.
        {0.0, "CO", {}, "Match  99.99%  misfit 1.4 x noise"},
        {1e-12, "CO", {}, "Match  99.99%  misfit 0.1 x noise"},
        // H2CN within two floors of CO, N2 just beyond.
        {1.9e-12, "CO", {"CO", "H2CN"}, "Match  99.99%  misfit 0.1 x noise  indistinguishable"},
        {5e-12, "CO", {"CO", "H2CN", "N2"}, "Match  99.99%  misfit 0.0 x noise  indistinguishable"},
        // Everything but the peak under the floor: all read 100.00%, and all are one tie, in search order.
        {2e-11, "H2CN", {"H2CN", "CO", "N2"}, "Match 100.00%  misfit 0.0 x noise  indistinguishable"},
    };
    for (const Case& c : cases) {
        document.noiseFloor = c.floor;
        document.RunAnalysis();
        const int best = document.ranking.rankOrder.front();
        EXPECT_EQ(CompositionFormula(document, best), c.best) << c.floor;
        EXPECT_EQ(MatchScoreText(document, best), c.bestText) << c.floor;
        std::vector<std::string> marked;
        for (const int row : document.ranking.rankOrder) {
            const std::string text = MatchScoreText(document, row);
            // The score stays as it was; the mark follows the rule.
            EXPECT_TRUE(text.starts_with(MatchScoreText(document.ranking.misfits[static_cast<std::size_t>(row)])));
            EXPECT_EQ(text.ends_with("  indistinguishable"), IndistinguishableFromBest(document, row)) << text;
            if (IndistinguishableFromBest(document, row))
                marked.push_back(CompositionFormula(document, row));
        }
        EXPECT_EQ(marked, c.marked) << c.floor;
        EXPECT_EQ(RankingNote(document).ends_with(
                      " Results marked indistinguishable fit as well as the best, to within two noise floors."),
                  !c.marked.empty())
            << RankingNote(document);
    }

    // Unscored results carry neither a misfit against the noise nor the mark.
    document.spectrum = ScanOf({{27, 1e-13}, {29, 1.14e-11}});
    document.RunAnalysis();
    for (int row = 0; row < document.results.resultCount; ++row) {
        EXPECT_EQ(MatchScoreText(document, row), "Match    n/a");
        EXPECT_FALSE(IndistinguishableFromBest(document, row));
    }
    EXPECT_EQ(MatchScoreText(document, 3), "Match    n/a");  // past the last row
    EXPECT_FALSE(IndistinguishableFromBest(document, -1));
}

TEST_F(Matching, RankingNoteSaysHowMuchWasScored)
{
    ASSERT_TRUE(SelectOnly(table, kLightElements));
    PeakAnalysis document(table);
    document.centralPeak = 70;
    document.maxAtoms = 8;
    document.SetSpectrum(MeasuredGas(table, "Cl2", 1e-9, 1e-14), "chlorine.txt");
    document.RunAnalysis();
    const std::string all = std::to_string(EveryComposition(table, 70, 8).size());
    // The smallest value of this spectrum, Cl2's 74, is a tenth of the peak: a floor that high leaves
    // other candidates as good as Cl2, and the note says what their mark means.
    const std::string ties = " Results marked indistinguishable fit as well as the best, to within two noise floors.";
    EXPECT_EQ(RankingNote(document), "Ranked against chlorine.txt: all " + all + " compositions scored; the best 1023 are listed." + ties);
    document.rankingLimits.maxScored = 50;
    document.RunAnalysis();
    EXPECT_EQ(RankingNote(document),
              "Ranked against chlorine.txt: 50 of " + all + " compositions scored, the first in search order; the best 50 of them are listed." + ties);
    // Only a run stopped by the clock says so.
    document.rankingLimits.maxScored = std::numeric_limits<long long>::max();
    document.rankingLimits.timeBudget = std::chrono::seconds(0);
    document.RunAnalysis();
    EXPECT_TRUE(document.ranking.outOfTime);
    EXPECT_NE(RankingNote(document).find(" compositions scored in the time allowed; the best "), std::string::npos);
    document.spectrum = ScanOf({{69, 1.0}});
    document.rankingLimits.maxScored = 1;
    document.RunAnalysis();
    EXPECT_EQ(RankingNote(document), "Ranked against chlorine.txt: the spectrum has nothing at mass 70, so no "
                                     "composition could be scored. The first 1023 of " + all + " are listed.");
    document.centralPeak = 28;
    document.RunAnalysis();
    EXPECT_EQ(RankingNote(document), "Ranked against chlorine.txt: the spectrum has nothing at mass 28, so no "
                                     "composition could be scored.");
    // Beyond the last pattern bin it is the patterns that end, not the spectrum.
    ASSERT_TRUE(SelectOnly(table, {"H", "C"}));
    document.centralPeak = 520;
    document.maxAtoms = 60;  // C43H4, C42H16
    document.RunAnalysis();
    ASSERT_GT(document.results.resultCount, 0);
    EXPECT_EQ(RankingNote(document), "Ranked against chlorine.txt: isotope patterns end at mass 499, so no "
                                     "composition could be scored.");
}

}  // namespace
}  // namespace molvane
