// The text layouts RGA programs export scans in, and the dispatch that reads
// any of them (and the binary .sac) into a ScanSet.
#include "analysis/scan_layouts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <utility>

namespace molvane {

namespace {

constexpr std::size_t kLineQuoteLimit = 60;
constexpr std::size_t kFieldQuoteLimit = 30;
constexpr std::size_t kUnitLimit = 16;
// The marks of a layout sit in its first lines; a title line may come first.
constexpr int kSniffLines = 6;
// What backs a mark up (a table's header, a setup's units) comes within
// these non-blank lines.
constexpr int kEvidenceLines = 60;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kTrendMessage = "The file is a pressure-versus-time (trend) record, not a scan.";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view Unquote(std::string_view field)
{
    field = Trim(field);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = Trim(field.substr(1, field.size() - 2));
    return field;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool ContainsNoCase(std::string_view text, std::string_view piece)
{
    for (std::size_t at = 0; at + piece.size() <= text.size(); ++at) {
        if (EqualsNoCase(text.substr(at, piece.size()), piece))
            return true;
    }
    return false;
}

// The cells programs write where a value was not measured.
bool IsEmptyMark(std::string_view field)
{
    return field == "nan" || field == "-nan" || field == "nan(ind)" || field == "-nan(ind)" || field == "---";
}

// The lines of a text, ended by LF, CR LF or CR, numbered from 1.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    bool Next()
    {
        if (position_ >= text_.size())
            return false;
        std::size_t end = position_;
        while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r')
            ++end;
        raw_ = text_.substr(position_, end - position_);
        position_ = end + 1;
        if (end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n')
            ++position_;
        ++number_;
        return true;
    }
    std::string_view Raw() const { return raw_; }
    std::string_view Line() const { return Trim(raw_); }
    long long Number() const { return number_; }

private:
    std::string_view text_;
    std::size_t position_ = 0;
    std::string_view raw_;
    long long number_ = 0;
};

// Fields split at one separator, at most N of them (the last takes the rest).
template <std::size_t N>
std::size_t SplitAt(std::string_view line, char separator, std::array<std::string_view, N>& fields)
{
    std::size_t count = 0;
    while (count + 1 < N) {
        const std::size_t end = line.find(separator);
        fields[count++] = line.substr(0, end);
        if (end == std::string_view::npos)
            return count;
        line.remove_prefix(end + 1);
    }
    fields[count++] = line;
    return count;
}

struct Fields {
    std::string_view mass;
    std::string_view intensity;  // empty when the line has none
    bool decimalComma = false;
};

// What separates the fields of a line; ' ' for runs of blanks.
char Separator(std::string_view line)
{
    for (const char separator : {';', '\t', ','}) {
        if (line.find(separator) != std::string_view::npos)
            return separator;
    }
    return ' ';
}

// The first two fields of a trimmed, non-empty line. Semicolon and tab
// separated exports come from locales that write a comma as decimal point.
Fields SplitLine(std::string_view line)
{
    Fields fields;
    const char separator = Separator(line);
    fields.decimalComma = separator == ';' || separator == '\t';

    const std::size_t firstEnd = line.find(separator);
    fields.mass = Unquote(line.substr(0, firstEnd));
    if (firstEnd == std::string_view::npos)
        return fields;
    std::string_view rest = line.substr(firstEnd + 1);
    if (separator == ' ')
        rest = Trim(rest);  // a run of blanks is one separator
    fields.intensity = Unquote(rest.substr(0, rest.find(separator)));
    return fields;
}

enum class NumberStatus { Ok, NotANumber, OutOfRange };

// Strict and locale-free: the whole field must be the number.
NumberStatus ReadNumber(std::string_view field, bool decimalComma, std::string& scratch, double& value)
{
    if (decimalComma && field.find(',') != std::string_view::npos) {
        scratch.assign(field);
        for (char& c : scratch) {
            if (c == ',')
                c = '.';
        }
        field = scratch;
    }
    if (!field.empty() && field.front() == '+') {
        field.remove_prefix(1);
        if (!field.empty() && (field.front() == '+' || field.front() == '-'))
            return NumberStatus::NotANumber;
    }
    if (field.empty())
        return NumberStatus::NotANumber;
    const char* const end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, value, std::chars_format::general);
    if (stop != end)
        return NumberStatus::NotANumber;
    if (error == std::errc::result_out_of_range)
        return NumberStatus::OutOfRange;
    return error == std::errc() ? NumberStatus::Ok : NumberStatus::NotANumber;
}

// A number for a header value ("1", "2,5"), or NaN.
double HeaderNumber(std::string_view field)
{
    std::string scratch;
    double value = 0.0;
    if (ReadNumber(Unquote(field), true, scratch, value) != NumberStatus::Ok || !std::isfinite(value))
        return std::nan("");
    return value;
}

// The length of the well-formed UTF-8 sequence starting text[at], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // overlong
        if (lead == 0xED)
            high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

// Text from the file made safe to show: control bytes and broken UTF-8
// become '?', and a long text is cut to `limit` characters.
std::string Printable(std::string_view text, std::size_t limit)
{
    std::string shown;
    std::size_t characters = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (characters == limit) {
            shown += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(text[at]);
        const std::size_t length = c >= 0x80 ? Utf8Length(text, at) : 1;
        const bool control =
            c < 0x20 || c == 0x7F || (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0);
        if (length == 0 || control) {
            shown += '?';
            at += std::max<std::size_t>(length, 1);
        } else {
            shown.append(text.substr(at, length));
            at += length;
        }
        ++characters;
    }
    return shown;
}

std::string Quoted(std::string_view field)
{
    return '"' + Printable(field, kFieldQuoteLimit) + '"';
}

int Saturated(long long count)
{
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

SpectrumReadResult Success()
{
    return {true, 0, {}};
}

SpectrumReadResult Failure(long long line, std::string message)
{
    return {false, Saturated(line), std::move(message)};
}

SpectrumReadResult LineFailure(long long line, std::string_view text, std::string_view reason)
{
    return Failure(line, "Line " + std::to_string(line) + " could not be read: \"" + Printable(text, kLineQuoteLimit) +
                             "\". " + std::string(reason));
}

SpectrumReadResult TrendFailure()
{
    return Failure(0, std::string(kTrendMessage));
}

// Why a field that should hold a number does not, or an empty string when it does.
std::string NumberProblem(const char* what, std::string_view field, NumberStatus status, double value)
{
    switch (status) {
    case NumberStatus::NotANumber:
        return std::string("The ") + what + ' ' + Quoted(field) + " is not a number.";
    case NumberStatus::OutOfRange:
        return std::string("The ") + what + ' ' + Quoted(field) + " is too large or too small to be read.";
    case NumberStatus::Ok:
        break;
    }
    if (!std::isfinite(value))
        return std::string("The ") + what + ' ' + Quoted(field) + " is not a finite number.";
    return {};
}

// The mass of a data line, or why it is not one.
std::string MassProblem(std::string_view field, NumberStatus status, double mass)
{
    if (field.empty())
        return "The line does not start with a mass.";
    if (std::string problem = NumberProblem("mass", field, status, mass); !problem.empty())
        return problem;
    if (mass < 0.0)
        return "The mass " + Printable(field, kFieldQuoteLimit) + " is negative.";
    return {};
}

// Reads a value cell into the trace; a mark of no value adds nothing.
// Returns why the cell cannot be read, or an empty string.
std::string AddPoint(ScanTrace& trace, double mass, std::string_view field, bool decimalComma, std::string& scratch)
{
    if (field.empty())
        return "There is no intensity after the mass.";
    if (IsEmptyMark(field))
        return {};
    double value = 0.0;
    const NumberStatus status = ReadNumber(field, decimalComma, scratch, value);
    if (std::string problem = NumberProblem("intensity", field, status, value); !problem.empty())
        return problem;
    trace.masses.push_back(mass);
    trace.values.push_back(value);
    return {};
}

// The spelling this program shows for a unit a file names.
std::string NormalUnit(std::string_view text)
{
    text = Trim(text);
    struct Known {
        std::string_view written;
        std::string_view shown;
    };
    static constexpr Known kKnown[] = {
        {"a", "A"},       {"amp", "A"},     {"amps", "A"},      {"torr", "Torr"}, {"mbar", "mbar"},
        {"pa", "Pa"},     {"cps", "cps"},   {"c/s", "cps"},     {"counts/s", "cps"},
    };
    for (const Known& known : kKnown) {
        if (EqualsNoCase(text, known.written))
            return std::string(known.shown);
    }
    // Brackets next to the mass column, or a mass axis's unit element: not
    // what the values are in.
    for (const std::string_view mass : {"amu", "u", "da", "m/z", "th"}) {
        if (EqualsNoCase(text, mass))
            return {};
    }
    // A unit spans no lines; text with control bytes is something else.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return {};
    return Printable(text, kUnitLimit);
}

// The unit in the last brackets of a column header ("Ion Current [A]").
std::string UnitInBrackets(std::string_view header)
{
    const std::size_t open = header.rfind('[');
    if (open == std::string_view::npos)
        return {};
    const std::size_t close = header.find(']', open);
    if (close == std::string_view::npos)
        return {};
    return NormalUnit(header.substr(open + 1, close - open - 1));
}

// ---- Columns and the SRS export: mass and intensity pairs after a header

// Reads pair lines after any header lines, which go to onHeader until the
// first data line; onHeader may refuse the file. Returns the failure of the
// first line that cannot be read.
template <typename OnHeader>
SpectrumReadResult ReadPairs(std::string_view text, ScanTrace& trace, long long& dataLines, OnHeader&& onHeader)
{
    std::string scratch;
    Lines lines(text);
    dataLines = 0;
    while (lines.Next()) {
        const std::string_view line = lines.Line();
        if (line.empty() || line.front() == '#')
            continue;

        const Fields fields = SplitLine(line);
        double mass = 0.0;
        const NumberStatus massStatus = ReadNumber(fields.mass, fields.decimalComma, scratch, mass);
        if (massStatus == NumberStatus::NotANumber && dataLines == 0) {
            // A header line: exporters write a few before the data.
            if (SpectrumReadResult verdict = onHeader(line); !verdict.ok)
                return verdict;
            continue;
        }
        if (std::string problem = MassProblem(fields.mass, massStatus, mass); !problem.empty())
            return LineFailure(lines.Number(), line, problem);
        ++dataLines;
        if (std::string problem = AddPoint(trace, mass, fields.intensity, fields.decimalComma, scratch);
            !problem.empty())
            return LineFailure(lines.Number(), line, problem);
    }
    return Success();
}

SpectrumReadResult ReadColumns(std::string_view text, ScanSet& set)
{
    ScanTrace trace;
    std::string_view lastHeader;
    long long dataLines = 0;
    SpectrumReadResult result = ReadPairs(text, trace, dataLines, [&](std::string_view line) {
        lastHeader = line;
        return Success();
    });
    if (!result.ok)
        return result;
    // Blanks split "Ion Current [A]" too, so such a header's columns are
    // unknown; its last brackets belong to its last column.
    if (!lastHeader.empty())
        set.unit = UnitInBrackets(Separator(lastHeader) == ' ' ? lastHeader : SplitLine(lastHeader).intensity);
    set.scans.push_back(std::move(trace));
    return Success();
}

SpectrumReadResult ReadSrsAscii(std::string_view text, ScanSet& set)
{
    ScanTrace trace;
    double declared = 0.0;
    long long dataLines = 0;
    SpectrumReadResult result = ReadPairs(text, trace, dataLines, [&](std::string_view line) {
        std::array<std::string_view, 3> fields;
        const std::size_t count = SplitAt(line, ',', fields);
        const std::string_view key = Trim(fields[0]);
        // The pressure-versus-time export names its setup and lists its channels.
        if (ContainsNoCase(line, "Pressure vs Time") || EqualsNoCase(key, "Channel"))
            return TrendFailure();
        if (count >= 2 && EqualsNoCase(key, "Units"))
            set.unit = NormalUnit(fields[1]);
        if (count >= 2 && EqualsNoCase(key, "Data Points in Scan")) {
            const double points = HeaderNumber(fields[1]);
            if (points > 0.0)
                declared = points;
        }
        return Success();
    });
    if (!result.ok)
        return result;
    trace.complete = static_cast<double>(dataLines) >= declared;
    set.scans.push_back(std::move(trace));
    return Success();
}

// ---- QUADERA ASCII export

struct QuaderaBlock {
    ScanTrace trace;
    double firstMass = std::nan("");
    double scanWidth = std::nan("");
    // Rows read, those marked empty too: a value not measured is no sign
    // that the scan stopped.
    std::size_t rows = 0;
    double lastMass = std::nan("");
};

SpectrumReadResult ReadQuaderaAscii(std::string_view text, ScanSet& set)
{
    std::vector<QuaderaBlock> blocks;
    std::string scratch;
    bool inRows = false;
    // Numbers before any block: a broken file, unless a trend's column
    // header follows (its channel names, often masses, come first).
    SpectrumReadResult stray = Success();
    Lines lines(text);
    while (lines.Next()) {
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
                blocks.emplace_back();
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
                return TrendFailure();  // the time, time and value triplets of a MID record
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
    std::size_t longest = 0;
    for (const QuaderaBlock& block : blocks)
        longest = std::max(longest, block.rows);
    for (QuaderaBlock& block : blocks) {
        ScanTrace& trace = block.trace;
        trace.complete = !trace.masses.empty() && block.rows >= longest;
        // Whether the end is first + width or an amu before it, a block that
        // stops earlier was cut short.
        if (trace.complete && std::isfinite(block.firstMass) && std::isfinite(block.scanWidth))
            trace.complete = block.lastMass >= block.firstMass + block.scanWidth - 1.1;
        set.scans.push_back(std::move(trace));
    }
    return Success();
}

// ---- Extorr MassSpecData CSV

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

SpectrumReadResult ReadExtorrCsv(std::string_view text, ScanSet& set)
{
    constexpr std::string_view kEndTag = "</ConfigurationData>";
    const std::size_t endTag = text.find(kEndTag);
    set.unit = ExtorrUnit(text.substr(0, endTag == std::string_view::npos ? text.size() : endTag + kEndTag.size()));

    std::string scratch;
    long long dataLines = 0;
    long long trendLines = 0;
    bool inXml = false;
    double lastMass = -1.0;
    // The masses each sweep's rows start and end at, rows marked empty too.
    std::vector<std::pair<double, double>> spans;
    Lines lines(text);
    while (lines.Next()) {
        const std::string_view line = lines.Line();
        if (line.empty())
            continue;
        if (line.front() == '<' || inXml) {
            if (const std::size_t open = line.find("<ConfigurationData"); open != std::string_view::npos) {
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
        if (mass == kExtorrTrendMass) {
            ++trendLines;
            continue;
        }
        ++dataLines;
        if (set.scans.empty() || mass < lastMass) {
            if (set.scans.size() >= static_cast<std::size_t>(kMaxScans))
                return Failure(0, std::string(kTooManyScans));
            set.scans.emplace_back();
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

// ---- PV MassSpec "EXPORTED SCAN DATA"

SpectrumReadResult ReadPvMassSpec(std::string_view text, ScanSet& set)
{
    std::string scratch;
    std::vector<std::pair<std::size_t, double>> massColumns;  // column index, mass
    bool haveHeader = false;
    Lines lines(text);
    while (lines.Next()) {
        const std::string_view line = lines.Line();
        if (line.empty())
            continue;
        if (!haveHeader) {
            if (!StartsWithNoCase(Unquote(line.substr(0, line.find('\t'))), "Time Relative"))
                continue;  // the file's description
            haveHeader = true;
            std::string_view rest = lines.Raw();
            for (std::size_t column = 0;; ++column) {
                const std::size_t end = rest.find('\t');
                const std::string_view cell = Unquote(rest.substr(0, end));
                double mass = 0.0;
                const NumberStatus status = ReadNumber(cell, true, scratch, mass);
                if (status != NumberStatus::NotANumber) {
                    if (std::string problem = MassProblem(cell, status, mass); !problem.empty())
                        return LineFailure(lines.Number(), line, problem);
                    massColumns.emplace_back(column, mass);
                }
                if (end == std::string_view::npos)
                    break;
                rest.remove_prefix(end + 1);
            }
            if (massColumns.empty())
                return LineFailure(lines.Number(), line, "The header names no mass columns.");
            continue;
        }

        if (set.scans.size() >= static_cast<std::size_t>(kMaxScans))
            return Failure(0, std::string(kTooManyScans));
        ScanTrace& trace = set.scans.emplace_back();
        std::size_t filled = 0;  // cells holding a value or a mark of none
        std::size_t next = 0;  // into massColumns
        std::string_view rest = lines.Raw();
        for (std::size_t column = 0; next < massColumns.size(); ++column) {
            const std::size_t end = rest.find('\t');
            if (column == massColumns[next].first) {
                const std::string_view cell = Unquote(rest.substr(0, end));
                if (!cell.empty()) {
                    if (std::string problem = AddPoint(trace, massColumns[next].second, cell, true, scratch);
                        !problem.empty())
                        return LineFailure(lines.Number(), line, problem);
                    ++filled;
                }
                ++next;
            }
            if (end == std::string_view::npos)
                break;
            rest.remove_prefix(end + 1);
        }
        // The program marks the cells a sweep has not reached yet: a scan is
        // complete when it holds a value at its last mass. A row of only marks
        // is a time point never measured.
        const bool reachedEnd = !trace.masses.empty() && trace.masses.back() == massColumns.back().second;
        trace.complete = filled == massColumns.size() && reachedEnd;
    }
    if (!haveHeader)
        return Failure(0, "The table of scans is missing: no line starts with \"Time Relative\".");
    return Success();
}

// The first lines of a text, for recognising its layout; blank lines are
// not counted.
template <typename Test>
bool AnyFirstLine(std::string_view text, Test&& test, int count = kSniffLines)
{
    Lines lines(text);
    int seen = 0;
    while (seen < count && lines.Next()) {
        const std::string_view line = lines.Line();
        if (line.empty())
            continue;
        if (test(line))
            return true;
        ++seen;
    }
    return false;
}

}  // namespace

ScanLayout DetectScanLayout(std::string_view bytes)
{
    if (LooksLikeQuadstarSac(bytes))
        return ScanLayout::QuadstarSac;
    if (bytes.starts_with(kByteOrderMark))
        bytes.remove_prefix(kByteOrderMark.size());
    // A word like "Sourcefile" or "Scan Setup:" may head any file; each
    // mark but the unmistakable ones needs a second line that backs it up.
    if (AnyFirstLine(bytes, [](std::string_view line) { return EqualsNoCase(line, "EXPORTED SCAN DATA"); }))
        return ScanLayout::PvMassSpec;
    const auto quaderaSource = [](std::string_view line) {
        const std::size_t tab = line.find('\t');
        return tab != std::string_view::npos && EqualsNoCase(Unquote(line.substr(0, tab)), "Sourcefile");
    };
    const auto quaderaTable = [](std::string_view line) {
        const std::string_view key = Unquote(line.substr(0, line.find('\t')));
        return EqualsNoCase(key, "Task Name") || StartsWithNoCase(key, "Mass [amu]") ||
               ContainsNoCase(line, "Time Relative");
    };
    if (AnyFirstLine(bytes, quaderaSource) && AnyFirstLine(bytes, quaderaTable, kEvidenceLines))
        return ScanLayout::QuaderaAscii;
    if (AnyFirstLine(bytes, [](std::string_view line) {
            constexpr std::string_view kTag = "<ConfigurationData";
            if (!line.starts_with(kTag))
                return false;
            const std::string_view after = line.substr(kTag.size());
            return after.empty() || after.front() == '>' || after.front() == '/' || IsBlank(after.front());
        }))
        return ScanLayout::ExtorrCsv;
    const auto srsSoftware = [](std::string_view line) {
        return StartsWithNoCase(line, "Residual Gas Analyzer Software");
    };
    const auto srsSetup = [](std::string_view line) {
        return line.size() > 11 && EqualsNoCase(line.substr(line.size() - 11), "Scan Setup:");
    };
    const auto srsUnits = [](std::string_view line) {
        const std::size_t comma = line.find(',');
        return comma != std::string_view::npos && EqualsNoCase(Trim(line.substr(0, comma)), "Units");
    };
    if (AnyFirstLine(bytes, srsSoftware) ||
        (AnyFirstLine(bytes, srsSetup) && AnyFirstLine(bytes, srsUnits, kEvidenceLines)))
        return ScanLayout::SrsAscii;
    return ScanLayout::Columns;
}

SpectrumReadResult ReadScanSet(std::string_view bytes, ScanSet& set)
{
    set = ScanSet{};
    set.layout = DetectScanLayout(bytes);
    if (set.layout == ScanLayout::QuadstarSac) {
        SpectrumReadResult result = ReadQuadstarSac(bytes, set);
        set.layout = ScanLayout::QuadstarSac;
        return result;
    }
    if (bytes.starts_with(kByteOrderMark))
        bytes.remove_prefix(kByteOrderMark.size());
    switch (set.layout) {
    case ScanLayout::SrsAscii:
        return ReadSrsAscii(bytes, set);
    case ScanLayout::QuaderaAscii:
        return ReadQuaderaAscii(bytes, set);
    case ScanLayout::ExtorrCsv:
        return ReadExtorrCsv(bytes, set);
    case ScanLayout::PvMassSpec:
        return ReadPvMassSpec(bytes, set);
    case ScanLayout::Columns:
    case ScanLayout::QuadstarSac:
        break;
    }
    return ReadColumns(bytes, set);
}

}  // namespace molvane
