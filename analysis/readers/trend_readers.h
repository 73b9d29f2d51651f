#pragma once

// The readers of trend records, one per layout, and what they share.

#include <optional>
#include <string>
#include <string_view>

#include "analysis/readers/line_source.h"
#include "analysis/trend.h"

namespace molvane::reading {

// Each fills set (empty but for its layout) from the lines of its file.
SpectrumReadResult ReadSrsTrend(LineSource& lines, TrendSet& set);
SpectrumReadResult ReadQuaderaTrend(LineSource& lines, TrendSet& set);
SpectrumReadResult ReadExtorrTrend(LineSource& lines, TrendSet& set);

inline constexpr std::string_view kNoTrend = "The file holds scans, not a trend.";
inline constexpr std::size_t kMaxTrendChannels = 1000;

// Whether a number of seconds read from a file can be a time: finite, and
// far from the range where differences of two would overflow.
inline bool IsTime(double seconds)
{
    return seconds > -1e15 && seconds < 1e15;
}
// A value cell: a number, or NaN for a mark of no value. False otherwise.
bool ReadTrendValue(std::string_view field, bool decimalComma, std::string& scratch, double& value);
// The mass a channel's name gives when it is a number ("14", "28.0").
std::optional<double> MassOfLabel(std::string_view label);
// Whether a channel's name says it is the total pressure.
bool IsTotalLabel(std::string_view label);
// Room in each channel (and the shared times) for the rows the rest of the
// file holds, judged from the length of the first: growing vectors by
// doubling would hold up to twice the values at their peak.
void ReserveRows(const LineSource& lines, TrendSet& set, bool sharedTimes);
// Sets the failure a line source stopped on, if it stopped on one.
bool SourceFailed(const LineSource& lines, SpectrumReadResult& result);

}  // namespace molvane::reading
