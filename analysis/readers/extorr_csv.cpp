// The MassSpecData CSV of an Extorr program: blocks of configuration XML and rows.
#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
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

// The unit the configuration block names: the text of the first element
// whose name holds "unit", else the value of the first such attribute.
std::string ExtorrUnit(std::string_view xml)
{
    std::string attribute;
    for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        std::size_t end = at + 1;
        while (end < xml.size() && (std::isalnum(static_cast<unsigned char>(xml[end])) || xml[end] == '_' ||
                                    xml[end] == ':' || xml[end] == '-' || xml[end] == '.'))
            ++end;
        const std::string_view name = xml.substr(at + 1, end - at - 1);
        const std::size_t close = xml.find('>', end);
        if (close == std::string_view::npos)
            break;
        const std::string_view inside = xml.substr(end, close - end);
        if (ContainsNoCase(name, "unit") && (inside.empty() || inside.back() != '/')) {
            const std::size_t next = xml.find('<', close);
            const std::string_view content = Trim(xml.substr(close + 1, next - close - 1));
            if (!content.empty() && content.find('\n') == std::string_view::npos &&
                content.find('\r') == std::string_view::npos) {
                if (std::string unit = NormalUnit(content); !unit.empty())
                    return unit;
            }
        }
        if (attribute.empty()) {
            // name="value" pairs inside the tag; each character is looked at
            // once, however the tag is made.
            std::size_t from = 0;
            for (std::size_t eq = inside.find('='); eq != std::string_view::npos; eq = inside.find('=', from)) {
                std::size_t valueStart = eq + 1;
                while (valueStart < inside.size() && IsBlank(inside[valueStart]))
                    ++valueStart;
                if (valueStart >= inside.size() || (inside[valueStart] != '"' && inside[valueStart] != '\'')) {
                    from = eq + 1;
                    continue;
                }
                const std::size_t valueEnd = inside.find(inside[valueStart], valueStart + 1);
                if (valueEnd == std::string_view::npos)
                    break;
                std::size_t nameEnd = eq;
                while (nameEnd > from && IsBlank(inside[nameEnd - 1]))
                    --nameEnd;
                std::size_t nameStart = nameEnd;
                while (nameStart > from && !IsBlank(inside[nameStart - 1]))
                    --nameStart;
                if (ContainsNoCase(inside.substr(nameStart, nameEnd - nameStart), "unit")) {
                    attribute = NormalUnit(inside.substr(valueStart + 1, valueEnd - valueStart - 1));
                    if (!attribute.empty())
                        break;
                }
                from = valueEnd + 1;
            }
        }
        at = close;
    }
    return attribute;
}

constexpr double kExtorrTrendMass = 999.0;

// What a block's operating parameters say it holds: Mode="Trend" or
// Mode="Mass sweep" (ScanMode="Sweep" stands in both and tells nothing).
enum class BlockMode { Unsaid, Trend, Sweep };

BlockMode ModeOf(std::string_view line)
{
    if (line.find("<OperatingParameters") == std::string_view::npos)
        return BlockMode::Unsaid;
    for (std::size_t at = line.find("Mode"); at != std::string_view::npos; at = line.find("Mode", at + 4)) {
        // Not ScanMode, nor any other name that ends in Mode.
        if (at > 0 && !IsBlank(line[at - 1]))
            continue;
        std::size_t quote = at + 4;
        while (quote < line.size() && (IsBlank(line[quote]) || line[quote] == '='))
            ++quote;
        if (quote >= line.size() || (line[quote] != '"' && line[quote] != '\''))
            continue;
        const std::size_t end = line.find(line[quote], quote + 1);
        const std::string_view value = line.substr(quote + 1, end == std::string_view::npos ? 0 : end - quote - 1);
        return EqualsNoCase(Trim(value), "Trend") ? BlockMode::Trend : BlockMode::Sweep;
    }
    return BlockMode::Unsaid;
}

// A row's time on the file's clock.
std::optional<ReadingTime> RowTime(std::string_view field)
{
    const std::optional<ClockReading> clock = ReadExtorrClock(field);
    if (!clock)
        return std::nullopt;
    return ReadingTime{clock->whole + clock->fraction, true};
}

SpectrumReadResult ReadExtorrCsv(std::string_view text, ScanSet& set)
{
    constexpr std::string_view kEndTag = "</ConfigurationData>";
    const std::size_t endTag = text.find(kEndTag);
    set.unit = ExtorrUnit(text.substr(0, endTag == std::string_view::npos ? text.size() : endTag + kEndTag.size()));

    std::string scratch;
    long long dataLines = 0;
    long long trendLines = 0;
    bool inXml = false;
    BlockMode mode = BlockMode::Unsaid;
    double lastMass = -1.0;
    // The masses each sweep's rows start and end at, rows marked empty too.
    std::vector<std::pair<double, double>> spans;
    Lines lines(text);
    while (lines.Next()) {
        const std::string_view line = lines.Line();
        if (line.empty())
            continue;
        if (line.front() == '<' || inXml) {
            if (const BlockMode said = ModeOf(line); said != BlockMode::Unsaid)
                mode = said;
            if (const std::size_t open = line.find("<ConfigurationData"); open != std::string_view::npos) {
                mode = BlockMode::Unsaid;  // a new block says its own
                const std::size_t close = line.find('>', open);
                inXml = close == std::string_view::npos || line[close - 1] != '/';
            }
            if (line.find(kEndTag) != std::string_view::npos)
                inXml = false;
            continue;
        }
        std::array<std::string_view, 4> fields;
        const std::size_t count = SplitAt(line, ',', fields);
        const std::string_view massField = count >= 2 ? Unquote(fields[1]) : std::string_view();
        double mass = 0.0;
        const NumberStatus massStatus = ReadNumber(massField, false, scratch, mass);
        if (massStatus == NumberStatus::NotANumber && dataLines == 0 && trendLines == 0)
            continue;  // a title line between the configuration and the rows
        if (count < 2)
            return LineFailure(lines.Number(), line, "The line holds no mass after the time.");
        if (std::string problem = MassProblem(massField, massStatus, mass); !problem.empty())
            return LineFailure(lines.Number(), line, problem);
        if (mass == kExtorrTrendMass || mode == BlockMode::Trend) {
            ++trendLines;
            continue;
        }
        ++dataLines;
        if (set.scans.empty() || mass < lastMass) {
            if (set.scans.size() >= static_cast<std::size_t>(kMaxScans))
                return Failure(0, std::string(kTooManyScans));
            set.scans.emplace_back().time = RowTime(fields[0]);
            spans.emplace_back(mass, mass);
        }
        lastMass = mass;
        spans.back().second = mass;
        const std::string_view value = count >= 3 ? Unquote(fields[2]) : std::string_view();
        if (std::string problem = AddPoint(set.scans.back(), mass, value, false, scratch); !problem.empty())
            return LineFailure(lines.Number(), line, problem);
    }
    if (dataLines == 0 && trendLines > 0)
        return TrendFailure();

    // Sweeps run over one range; one that starts late or stops early was cut.
    constexpr double kTolerance = 1e-6;
    double lowestStart = HUGE_VAL;
    double highestEnd = -HUGE_VAL;
    for (std::size_t i = 0; i < set.scans.size(); ++i) {
        if (set.scans[i].masses.empty())
            continue;
        lowestStart = std::min(lowestStart, spans[i].first);
        highestEnd = std::max(highestEnd, spans[i].second);
    }
    for (std::size_t i = 0; i < set.scans.size(); ++i) {
        set.scans[i].complete = !set.scans[i].masses.empty() && spans[i].first <= lowestStart + kTolerance &&
                                spans[i].second >= highestEnd - kTolerance;
    }
    return Success();
}

FileKind DetectExtorrCsv(std::string_view head)
{
    if (!AnyFirstLine(head, [](std::string_view line) {
            constexpr std::string_view kTag = "<ConfigurationData";
            if (!line.starts_with(kTag))
                return false;
            const std::string_view after = line.substr(kTag.size());
            return after.empty() || after.front() == '>' || after.front() == '/' || IsBlank(after.front());
        }))
        return FileKind::NotMine;
    // Sweeps may follow trend blocks past the first bytes: a trend block
    // says the file may hold both, and its reading tells.
    Lines lines(head);
    while (lines.Next()) {
        if (ModeOf(lines.Line()) == BlockMode::Trend)
            return FileKind::Both;
    }
    return FileKind::Scan;
}

}  // namespace

const LayoutReader kExtorrCsvReader{ScanLayout::ExtorrCsv, "extorr-csv", DetectExtorrCsv, ReadExtorrCsv, ReadExtorrTrend};

}  // namespace molvane::reading
