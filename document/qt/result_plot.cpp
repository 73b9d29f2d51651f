#include "document/qt/result_plot.h"

#include "analysis/isotope_pattern.h"
#include "analysis/number_format.h"
#include "document/match_text.h"
#include "document/peak_analysis.h"

namespace molvane {

PatternPlotData EmptyPatternPlot(const QString& text)
{
    PatternPlotData data;
    data.emptyText = text;
    return data;
}

PatternPlotData PatternPlotFor(const PeakAnalysis& document, int row, int place)
{
    if (row < 0 || row >= document.results.resultCount)
        return EmptyPatternPlot("No results yet");
    PatternPlotData data;
    data.title = QString::fromStdString(CompositionFormula(document, row));
    data.subtitle = QString("Result %1").arg(place + 1);
    if (document.Ranked()) {
        data.subtitle += ", " + QString::fromStdString(MatchScoreText(document.ranking.misfits[static_cast<std::size_t>(row)]))
                                    .simplified();
    }
    // Patterns end at 499: what lies beyond is said, not dropped.
    const Composition& composition = document.results.CompositionAt(row);
    const double beyond = PatternBeyond(document.table, composition, document.results.PatternAt(row));
    if (beyond > DisplayThreshold(document.accuracy) * 0.01) {
        data.subtitle += ", " + QString::fromStdString(FormatFixed(beyond * 100.0, 3, document.accuracy)).trimmed() +
                         "% past mass " + QString::number(kPatternBins - 1);
    }
    for (const MassValue& bin : ShownPattern(document, row))
        data.sticks.push_back({bin.mass, bin.percent});
    for (const MassValue& point : MeasuredOverlay(document, row))
        data.measured.push_back({point.mass, point.percent});
    return data;
}

}  // namespace molvane
