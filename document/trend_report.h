#pragma once

// A trend written out: a text report of its channels, its JSON and a CSV of
// its values.

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/trend.h"
#include "document/json_writer.h"

namespace molvane {

// The layout, unit and start, then one line per channel: its mass, how many
// values it holds, the span of their times and their minimum, median and
// maximum. CR LF line ends.
std::string BuildTrendReport(const TrendSet& set, const std::string& fileName);

// {"file", "format", "unit", "start" (the file's own clock as
// "YYYY-MM-DDTHH:MM:SS.sss", or null), "times" (shared), "channels": [{
// "label", "mass" (or null), "total", "unit" (where the channel's own),
// "values" (null where not measured), "times" (where its own)}]}. Written
// to out as it goes.
void WriteTrendJson(const TrendSet& set, const std::string& fileName, std::ostream& out,
                    JsonLayout layout = JsonLayout::Indented);

// A header line, then one line per row: "time" and the shared times where
// there are any, then each channel's column, a channel with its own times
// preceded by a "<label> time" column of them. A cell not measured, or past
// a column's end, is empty. LF line ends; labels quoted where they must be.
//
// With a view, only what it shows: the channels it marks (all where its
// marks are fewer), and of each only the readings within its window of
// times; each column then holds its own readings from the first row.
struct TrendCsvView {
    std::vector<bool> shown;
    std::optional<std::pair<double, double>> window;
};
void WriteTrendCsv(const TrendSet& set, std::ostream& out, const TrendCsvView& view = {});

// The clock time as "YYYY-MM-DDTHH:MM:SS.sss".
std::string ClockText(double seconds);

}  // namespace molvane
