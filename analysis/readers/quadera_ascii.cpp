// The ASCII export of the QUADERA program: scans in blocks, and MID (trend) tables.
#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <limits>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>
#include <string>
#include <utility>
#include <vector>

#include "analysis/readers/layouts.h"
#include "analysis/readers/reader_text.h"
#include "analysis/readers/trend_readers.h"

namespace molvane::reading {
namespace {

// A header's date and time read in a date order and with 12 hours added
// or not: QUADERA may write its headers month first on a 12-hour clock.
std::optional<ReadingTime> Interpret(const DateCell& time, bool dayFirst, int addHours)
{
    if (addHours != 0 && time.seconds >= 12 * 3600.0)
        return std::nullopt;
    const std::optional<double> clock = ClockSeconds(time.year, dayFirst ? time.second : time.first,
                                                     dayFirst ? time.first : time.second, time.seconds + addHours * 3600.0);
    if (!clock)
        return std::nullopt;
    return ReadingTime{*clock, true};
}

// The start of the measurement from a MID row: its time (day first, on a
// 24-hour clock, unless its numbers say otherwise) less its relative time.
std::optional<double> MidStart(std::string_view timeCell, std::string_view relativeCell)
{
    const std::optional<DateCell> row = ReadDateCell(timeCell);
    std::string scratch;
    double relative = 0.0;
    if (!row || ReadNumber(Unquote(relativeCell), true, scratch, relative) != NumberStatus::Ok)
        return std::nullopt;
    const std::optional<ReadingTime> clock = Interpret(*row, row->second <= 12, 0);
    if (!clock || !std::isfinite(relative))
        return std::nullopt;
    return clock->seconds - relative;
}

struct QuaderaBlock {
    std::optional<DateCell> start;
    std::optional<ReadingTime> time;  // by start, once every block's start is known
    ScanTrace trace;  // its points, until the block's rows are all read
    double firstMass = std::nan("");
    double scanWidth = std::nan("");
    // Rows read, those marked empty too: a value not measured is no sign
    // that the scan stopped.
    std::size_t rows = 0;
    double lastMass = std::nan("");
};


// The quantities of a MID table's header: every third cell after a time
// and a relative time, "T [°C]" or "Pressure [mbar]". The line above may
// name the channels ("T", "P", "28"): a name there is the label.
std::vector<ScanCondition> MidQuantities(std::string_view raw, std::string_view namesRaw)
{
    std::vector<ScanCondition> quantities;
    std::vector<std::string_view> cells;
    std::vector<std::string_view> names;
    SplitTabs(raw, cells);
    SplitTabs(namesRaw, names);
    for (std::size_t i = 2; i < cells.size(); i += 3) {
        const std::string_view cell = Unquote(cells[i]);
        const std::size_t open = cell.rfind('[');
        const std::string_view name = i < names.size() ? Unquote(names[i]) : std::string_view();
        quantities.push_back({Printable(name.empty() ? Trim(cell.substr(0, open)) : name, kFieldQuoteLimit),
                              UnitInBrackets(cell), std::nan("")});
    }
    return quantities;
}

// A row of the MID table: each quantity's reading, where the row holds one.
void ReadMidRow(std::string_view raw, const std::vector<ScanCondition>& quantities, std::vector<ScanCondition>& conditions)
{
    std::vector<std::string_view> cells;
    SplitTabs(raw, cells);
    std::string scratch;
    conditions = quantities;
    for (std::size_t q = 0; q < quantities.size(); ++q) {
        const std::size_t at = 3 * q + 2;
        double value = 0.0;
        if (at < cells.size() && ReadNumber(Unquote(cells[at]), true, scratch, value) == NumberStatus::Ok && std::isfinite(value))
            conditions[q].value = value;
    }
    std::erase_if(conditions, [](const ScanCondition& c) { return !std::isfinite(c.value); });
}

// Each block's start in one date order: the reading of its own start at or
// after the one before; none when a block has no start or no reading fits.
std::optional<std::vector<double>> StartsInOrder(const std::vector<QuaderaBlock>& blocks, bool dayFirst)
{
    std::vector<double> starts;
    double previous = -std::numeric_limits<double>::infinity();
    for (const QuaderaBlock& block : blocks) {
        if (!block.start)
            return std::nullopt;
        std::optional<double> chosen;
        for (const int addHours : {0, 12}) {
            const std::optional<ReadingTime> start = Interpret(*block.start, dayFirst, addHours);
            if (start && start->seconds >= previous && (!chosen || start->seconds < *chosen))
                chosen = start->seconds;
        }
        if (!chosen)
            return std::nullopt;
        starts.push_back(*chosen);
        previous = *chosen;
    }
    return starts;
}

// Without a MID table the header cannot tell its clock, but the blocks'
// starts still tell how far apart they are, wherever every reading of them
// that fits agrees: times from the first block's start.
void TimeBlocksFromFirst(std::vector<QuaderaBlock>& blocks)
{
    const std::optional<std::vector<double>> dayFirst = StartsInOrder(blocks, true);
    const std::optional<std::vector<double>> monthFirst = StartsInOrder(blocks, false);
    const std::optional<std::vector<double>>& starts = dayFirst ? dayFirst : monthFirst;
    if (!starts || starts->empty())
        return;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const double since = (*starts)[i] - starts->front();
        if (dayFirst && monthFirst && std::abs(since - ((*monthFirst)[i] - monthFirst->front())) > 1e-3)
            return;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i].time = ReadingTime{(*starts)[i] - starts->front(), false};
}

// The blocks' start times, told by the MID table: the header's date order
// and clock are the ones that put its start within two minutes of the
// table's; each block then takes the reading of its own start at or after
// the one before. Without a MID table the header alone cannot tell the
// clock: the blocks get times from the first one's start where the
// readings agree, else none.
void TimeBlocks(const std::optional<DateCell>& fileStart, std::optional<double> midStart,
                std::vector<QuaderaBlock>& blocks)
{
    constexpr double kAgreement = 120.0;
    if (!fileStart || !midStart) {
        TimeBlocksFromFirst(blocks);
        return;
    }
    std::optional<bool> dayFirst;
    double closest = kAgreement;
    for (const bool order : {true, false}) {
        for (const int addHours : {0, 12}) {
            const std::optional<ReadingTime> start = Interpret(*fileStart, order, addHours);
            if (start && std::abs(start->seconds - *midStart) <= closest) {
                closest = std::abs(start->seconds - *midStart);
                dayFirst = order;
            }
        }
    }
    if (!dayFirst)
        return;
    double previous = *midStart - kAgreement;
    for (QuaderaBlock& block : blocks) {
        if (!block.start)
            continue;
        std::optional<ReadingTime> chosen;
        for (const int addHours : {0, 12}) {
            const std::optional<ReadingTime> start = Interpret(*block.start, *dayFirst, addHours);
            if (start && start->seconds >= previous && (!chosen || start->seconds < chosen->seconds))
                chosen = start;
        }
        if (chosen) {
            block.time = chosen;
            previous = chosen->seconds;
        }
    }
}

SpectrumReadResult ReadQuaderaAscii(std::string_view text, ScanSet& set)
{
    std::vector<QuaderaBlock> blocks;
    std::string scratch;
    bool inRows = false;
    // Numbers before any block: a broken file, unless a trend's column
    // header follows (its channel names, often masses, come first).
    SpectrumReadResult stray = Success();
    // A MID table before the blocks: triplets of time, time relative and a
    // reading, whose quantities its header names. Its last row is what the
    // chamber read as the scans began.
    std::vector<ScanCondition> mid;
    std::optional<DateCell> fileStart;
    std::optional<double> midStart;  // the measurement's start, by the MID table's first row
    Lines lines(text);
    std::string_view previousRaw;  // the line before, which may name a MID table's channels
    for (std::string_view lastRaw; lines.Next(); previousRaw = lastRaw) {
        lastRaw = lines.Raw();
        const std::string_view line = lines.Line();
        if (line.empty())
            continue;
        const Fields fields = SplitLine(line);
        double mass = 0.0;
        const NumberStatus massStatus = ReadNumber(fields.mass, fields.decimalComma, scratch, mass);
        if (massStatus == NumberStatus::NotANumber) {
            // A key line of a block, or the header of its rows.
            inRows = false;
            std::array<std::string_view, 3> cells;
            const std::size_t count = SplitAt(line, '\t', cells);
            const std::string_view key = Unquote(cells[0]);
            const std::string_view value = count >= 2 ? cells[1] : std::string_view();
            const bool rowHeader = StartsWithNoCase(key, "Mass") && count >= 2 &&
                                   (key.find('[') != key.npos || value.find('[') != value.npos);
            if (!stray.ok && (rowHeader || EqualsNoCase(key, "Task Name")))
                return stray;
            if (EqualsNoCase(key, "Task Name")) {
                if (blocks.size() >= static_cast<std::size_t>(kMaxScans))
                    return Failure(0, std::string(kTooManyScans));
                if (!blocks.empty())
                    set.Add(std::move(blocks.back().trace));  // its rows are all read
                blocks.emplace_back();
            } else if (StartsWithNoCase(key, "Start Time")) {
                (blocks.empty() ? fileStart : blocks.back().start) = ReadDateCell(value);
            } else if (StartsWithNoCase(key, "First Mass") && !blocks.empty()) {
                blocks.back().firstMass = HeaderNumber(value);
            } else if (StartsWithNoCase(key, "Scan Width") && !blocks.empty()) {
                blocks.back().scanWidth = HeaderNumber(value);
            } else if (rowHeader) {
                if (blocks.empty())
                    blocks.emplace_back();
                if (set.unit.empty())
                    set.unit = UnitInBrackets(Unquote(value));
                inRows = true;
            } else if (ContainsNoCase(line, "Time Relative") && blocks.empty()) {
                // The numbers before it named the table's channels by mass ("28", "44").
                stray = Success();
                mid = MidQuantities(lines.Raw(), previousRaw);
            } else if (!mid.empty() && blocks.empty()) {
                ReadMidRow(lines.Raw(), mid, set.conditions);
                if (!midStart && count >= 2)
                    midStart = MidStart(key, cells[1]);
            }
            continue;
        }
        if (!inRows) {
            SpectrumReadResult failure =
                LineFailure(lines.Number(), line, "The line holds numbers outside a table of masses.");
            if (!blocks.empty())
                return failure;
            if (stray.ok)
                stray = std::move(failure);
            continue;
        }
        if (std::string problem = MassProblem(fields.mass, massStatus, mass); !problem.empty())
            return LineFailure(lines.Number(), line, problem);
        QuaderaBlock& block = blocks.back();
        ++block.rows;
        block.lastMass = mass;
        if (std::string problem = AddPoint(block.trace, mass, fields.intensity, fields.decimalComma, scratch);
            !problem.empty())
            return LineFailure(lines.Number(), line, problem);
    }

    if (!stray.ok)
        return stray;
    if (!blocks.empty())
        set.Add(std::move(blocks.back().trace));
    TimeBlocks(fileStart, midStart, blocks);
    std::size_t longest = 0;
    for (const QuaderaBlock& block : blocks)
        longest = std::max(longest, block.rows);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const QuaderaBlock& block = blocks[i];
        ScanReading& scan = set.scans[i];
        scan.time = block.time;
        scan.complete = scan.hasPoints && block.rows >= longest;
        // Whether the end is first + width or an amu before it, a block that
        // stops earlier was cut short.
        if (scan.complete && std::isfinite(block.firstMass) && std::isfinite(block.scanWidth))
            scan.complete = block.lastMass >= block.firstMass + block.scanWidth - 1.1;
        if (set.keepTraces) {
            set.traces[i].time = scan.time;
            set.traces[i].complete = scan.complete;
        }
    }
    return Success();
}

FileKind DetectQuaderaAscii(std::string_view head)
{
    const auto source = [](std::string_view line) {
        const std::size_t tab = line.find('\t');
        return tab != std::string_view::npos && EqualsNoCase(Unquote(line.substr(0, tab)), "Sourcefile");
    };
    const auto table = [](std::string_view line) {
        const std::string_view key = Unquote(line.substr(0, line.find('\t')));
        return EqualsNoCase(key, "Task Name") || StartsWithNoCase(key, "Mass [amu]") ||
               ContainsNoCase(line, "Time Relative");
    };
    if (!AnyFirstLine(head, source) || !AnyFirstLine(head, table, kEvidenceLines))
        return FileKind::NotMine;
    const auto scans = [](std::string_view line) {
        const std::string_view key = Unquote(line.substr(0, line.find('\t')));
        return EqualsNoCase(key, "Task Name") || StartsWithNoCase(key, "Mass [amu]");
    };
    const bool trend = AnyFirstLine(head, [](std::string_view line) { return ContainsNoCase(line, "Time Relative"); },
                                    kEvidenceLines);
    const bool scan = AnyFirstLine(head, scans, INT_MAX);
    return scan ? (trend ? FileKind::Both : FileKind::Scan) : FileKind::Trend;
}

}  // namespace

const LayoutReader kQuaderaAsciiReader{ScanLayout::QuaderaAscii, "quadera-asc", DetectQuaderaAscii, ReadQuaderaAscii, ReadQuaderaTrend};

}  // namespace molvane::reading
