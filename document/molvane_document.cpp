#include "document/molvane_document.h"

#include "analysis/isotope_pattern.h"
#include "document/text_report.h"

namespace molvane {

SearchStatus MolvaneDocument::RunAnalysis()
{
    if (centralPeak <= 0)
        return SearchStatus::Done;
    if (centralPeak > kMaxCentralPeak)
        return SearchStatus::PeakTooLarge;
    const SearchStatus status = SearchCompositions();
    // Every row, as ComputeIsotopePattern would fill it, sharing the work of common prefixes.
    ComputeAllPatterns(table, results);
    displayMode = kSolutions;
    return status;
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
