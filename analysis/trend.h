#pragma once

// Trend records: partial pressures of a few channels against time, as RGA
// programs export them (SRS "Pressure vs Time", QUADERA MID tables, Extorr
// trend blocks).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/measured_spectrum.h"

namespace molvane {

struct TrendChannel {
    std::string label;           // as the file names the channel ("Water", "14", "999")
    std::optional<double> mass;  // none where neither the label nor a channel table gives one
    bool total = false;          // the total pressure, which has no mass
    std::string unit;            // where it differs from the set's (a QUADERA "T [°C]" channel)
    // NaN for a cell marked not measured. With shared times, one value per
    // shared time; else one per own time.
    std::vector<double> values;
    bool ownTimes = false;
    std::vector<double> times;  // seconds from the set's start, when ownTimes
};

struct TrendSet {
    ScanLayout layout = ScanLayout::Columns;
    std::string unit;  // spelled by reading::NormalUnit; empty when the file names none
    std::optional<ReadingTime> start;
    // Seconds from start (or from the first row when there is none), one
    // per row, for the channels without times of their own.
    std::vector<double> times;
    std::vector<TrendChannel> channels;

    // The times of a channel: its own, or the shared ones.
    const std::vector<double>& TimesOf(const TrendChannel& channel) const
    {
        return channel.ownTimes ? channel.times : times;
    }
};

// A file larger than this is refused (kTrendTooLarge) before it is read.
inline constexpr std::uint64_t kMaxTrendBytes = std::uint64_t{2} << 30;
inline constexpr std::string_view kTrendTooLarge = "The file is larger than 2 GiB, too large for a trend.";

// Reads the trend of a file in the layout ClassifyFile finds, streaming it
// in pieces: memory goes to the values and times alone. What each layout gives:
//   SrsAscii      one channel per line of its "Channel" table (mass and
//                 name); rows of a time from the start, then one value per
//                 channel; shared times. The start from "Start time".
//   QuaderaAscii  the MID table (before any scan block): a channel per
//                 name of the line above the "Time, Time Relative, value"
//                 header, each with its own times (its Time Relative). A
//                 name that is a number is the mass. Rows' dates may be
//                 day- or month-first; the order is the one the rows and
//                 their Time Relative allow, day-first when both do.
//   ExtorrCsv     the rows of blocks whose parameters say Mode="Trend" (or
//                 with no mode, whose rows are all at mass 999); a channel
//                 per mass with its own times; 999 is the total pressure.
// A cut last row keeps its complete cells; any other broken row fails,
// naming its line. A file with scans but no trend fails saying so.
//
// The rows of an SRS file (a text, or a regular file: not a pipe) are read
// in parts on threads of their own, split at line ends; the trend and any
// failure are the same however they are split.
struct TrendSplit {
    std::uint64_t partBytes = 0;  // 0: the rows split evenly among the threads, 1 MiB at least a part
    unsigned threads = 0;         // 0: one per processor
};
// With work, the read says how far it has come (bytes of the file) and
// stops soon after work is asked to stop, failing with kReadStopped and an
// empty set.
SpectrumReadResult ReadTrendFile(const std::string& path, TrendSet& set, const TrendSplit& split = {},
                                 WorkControl* work = nullptr);
SpectrumReadResult ReadTrendBytes(std::string_view bytes, TrendSet& set, const TrendSplit& split = {});

struct TrendChannelSummary {
    std::size_t count = 0;  // values measured (not NaN)
    double firstTime = 0.0;
    double lastTime = 0.0;
    double minimum = 0.0;
    double median = 0.0;
    double maximum = 0.0;
};
// Over the channel's measured values; all zero when it has none.
TrendChannelSummary SummariseChannel(const TrendSet& set, const TrendChannel& channel);
// Every channel's, in order, channels on threads of their own (0: one per processor).
std::vector<TrendChannelSummary> SummariseChannels(const TrendSet& set, unsigned threads = 0);

}  // namespace molvane
