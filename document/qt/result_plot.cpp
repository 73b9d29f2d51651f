#include "document/qt/result_plot.h"

#include "analysis/number_format.h"
#include "document/match_text.h"
#include "document/peak_analysis.h"
#include "document/shown_rows.h"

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
    // The score as the list shows it, with its misfit against the noise and any tie.
    if (document.Ranked())
        data.subtitle += ", " + QString::fromStdString(MatchScoreText(document, row)).simplified();
    // Patterns end at 499: what lies beyond is said, not dropped.
    const ShownPatternRow shown = ShownPatternOf(document, row);
    if (shown.beyond > 0.0) {
        data.subtitle += ", " + QString::fromStdString(FormatFixed(shown.beyond * 100.0, 3, document.accuracy)).trimmed() +
                         "% past mass " + QString::number(kPatternBins - 1);
    }
    for (const ShownBin& bin : shown.bins)
        data.sticks.push_back({bin.mass, bin.fraction * 100.0});
    for (const MassValue& point : MeasuredOverlay(document, row))
        data.measured.push_back({point.mass, point.percent});
    return data;
}

}  // namespace molvane
