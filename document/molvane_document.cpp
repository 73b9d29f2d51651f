/*
 * Runs the composition search for the document's central peak and, when a measured spectrum is
 * set, ranks the results against it. RunAnalysis does both: it refuses peaks of 0 and below or too
 * large, bumps resultsVersion, and then either ranks or clears the ranking, searches and computes
 * every pattern. SetSpectrum and ClearSpectrum change the spectrum and run the analysis again when
 * earlier results depend on it.
 */
#include "document/molvane_document.h"

#include "analysis/isotope_pattern.h"
#include "analysis/spectrum_match.h"
#include "document/text_report.h"

namespace molvane {

SearchStatus MolvaneDocument::RunAnalysis()
{
    if (centralPeak <= 0)
        return SearchStatus::Done;
    if (centralPeak > kMaxCentralPeak)
        return SearchStatus::PeakTooLarge;
    // Counted only once an analysis really starts; SetSpectrum reads a count above 0 as earlier
    // results existing.
    ++resultsVersion;
    if (spectrum) {
        const SearchStatus status =
            RankCompositions(table, centralPeak, maxAtoms, *spectrum, EffectiveNoiseFloor(*spectrum, noiseFloor),
                             rankingLimits, results, ranking);
        displayMode = kSolutions;
        return status;
    }
    ranking.Clear();
    const SearchStatus status = SearchCompositions();
    // Every row, as ComputeIsotopePattern would fill it, sharing the work of common prefixes.
    ComputeAllPatterns(table, results);
    displayMode = kSolutions;
    return status;
}

void MolvaneDocument::SetSpectrum(MeasuredSpectrum measured, std::string name)
{
    spectrum = std::move(measured);
    spectrumName = std::move(name);
    sortByMatch = true;
    // Results of an earlier analysis are ranked at once, as Set Center would.
    if (resultsVersion > 0 && centralPeak > 0)
        RunAnalysis();
}

void MolvaneDocument::ClearSpectrum()
{
    spectrum.reset();
    spectrumName.clear();
    // The analysis runs again only when ranked results are on show, so that they fall back to the
    // plain search.
    if (displayMode == kSolutions && centralPeak > 0 && ranking.active)
        RunAnalysis();
}

int MolvaneDocument::ShownRow(int place) const
{
    // Places past rankOrder, or an unranked or unsorted view, map to the row of the same number.
    if (ranking.active && sortByMatch && place >= 0 && place < static_cast<int>(ranking.rankOrder.size()))
        return ranking.rankOrder[static_cast<std::size_t>(place)];
    return place;
}

SearchStatus MolvaneDocument::SearchCompositions()
{
    return CompositionSearch::SearchCompositions(table, centralPeak, maxAtoms, results);
}

void MolvaneDocument::ComputeIsotopePattern(int i)
{
    molvane::ComputeIsotopePattern(table, results, i);
}

std::string MolvaneDocument::TextReport() const
{
    return BuildTextReport(*this);
}

}  // namespace molvane
