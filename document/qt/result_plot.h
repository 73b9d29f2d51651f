#pragma once

#include "document/qt/pattern_plot.h"

namespace molvane {

class PeakAnalysis;

// The stick spectrum of row of the document's results: its formula as the
// title, the bins the view shows, and the measured spectrum scaled onto it
// when the results are ranked. place is where the view lists the row.
PatternPlotData PatternPlotFor(const PeakAnalysis& document, int row, int place);

// What the pattern panel shows when there is nothing to plot.
PatternPlotData EmptyPatternPlot(const QString& text);

}  // namespace molvane
