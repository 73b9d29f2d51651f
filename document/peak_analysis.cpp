/*
 * Runs the composition search for a scan's central peak and, with a measured spectrum, ranks the
 * results against it, optionally keeping only chemically possible compositions under a
 * ValenceRule. RunAnalysis refuses peaks of 0 and below or too large, bumps resultsVersion, and
 * then either ranks and lets PreferLibraryIons put library ions first among the ties, or clears
 * the ranking and searches. AdoptSpectrum and DropSpectrum change the spectrum and report whether
 * the analysis must run again; SetSpectrum and ClearSpectrum do that run at once, so a caller that
 * uses the first two decides itself when to run it.
 */
#include "document/peak_analysis.h"

#include "analysis/noise_floor.h"
#include "analysis/isotope_pattern.h"
#include "analysis/spectrum_match.h"
#include "analysis/valence.h"
#include "document/match_text.h"
#include "document/text_report.h"

namespace molvane {

SearchStatus PeakAnalysis::RunAnalysis()
{
    if (centralPeak <= 0)
        return SearchStatus::Done;
    if (centralPeak > kMaxCentralPeak)
        return SearchStatus::PeakTooLarge;
    ++resultsVersion;
    if (spectrum) {
        std::optional<ValenceRule> rule;
        // The limits are copied so that rankingLimits never holds a pointer to the rule, which
        // lives only until the end of this block.
        RankingLimits limits = rankingLimits;
        if (possibleOnly)
            limits.rule = &rule.emplace(table);
        const SearchStatus status =
            RankCompositions(table, centralPeak, maxAtoms, *spectrum, NoiseFloor(*spectrum, noiseFloor, kRankingNoiseFloor),
                             limits, results, ranking);
        // The ranked order is reordered among the ties before anything reads rankOrder.
        PreferLibraryIons(*this);
        displayMode = kSolutions;
        return status;
    }
    ranking.Clear();
    const SearchStatus status = SearchCompositions();
    // Every row, as ComputeIsotopePattern would fill it, sharing the work of common prefixes.
    if (keepPatterns)
        ComputeAllPatterns(table, results);
    else
        results.patternsLeftOut = true;
    displayMode = kSolutions;
    return status;
}

void PeakAnalysis::SetSpectrum(MeasuredSpectrum measured, std::string name)
{
    if (AdoptSpectrum(std::move(measured), std::move(name)))
        RunAnalysis();
}

void PeakAnalysis::ClearSpectrum()
{
    if (DropSpectrum())
        RunAnalysis();
}

bool PeakAnalysis::AdoptSpectrum(MeasuredSpectrum measured, std::string name)
{
    spectrum = std::move(measured);
    spectrumName = std::move(name);
    sortByMatch = true;
    // Results of an earlier analysis are ranked at once, as Set Center would.
    return resultsVersion > 0 && centralPeak > 0;
}

bool PeakAnalysis::DropSpectrum()
{
    spectrum.reset();
    spectrumName.clear();
    // True only while ranked results are on show, so that they are replaced by the plain search.
    return displayMode == kSolutions && centralPeak > 0 && ranking.active;
}

int PeakAnalysis::ShownRow(int place) const
{
    if (ranking.active && sortByMatch && place >= 0 && place < static_cast<int>(ranking.rankOrder.size()))
        return ranking.rankOrder[static_cast<std::size_t>(place)];
    return place;
}

SearchStatus PeakAnalysis::SearchCompositions()
{
    if (!possibleOnly)
        return CompositionSearch::SearchCompositions(table, centralPeak, maxAtoms, results);
    // The rule is built from the table for each search when only possible compositions are asked
    // for.
    const ValenceRule rule(table);
    return CompositionSearch::SearchCompositions(table, centralPeak, maxAtoms, results, &rule);
}

void PeakAnalysis::ComputeIsotopePattern(int i)
{
    molvane::ComputeIsotopePattern(table, results, i);
}

std::string PeakAnalysis::TextReport() const
{
    return BuildTextReport(*this);
}

}  // namespace molvane
