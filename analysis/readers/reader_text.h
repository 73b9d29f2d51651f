#pragma once

// What the readers of the text layouts share: lines and fields, strict
// numbers, the one spelling of units, and the wording of their failures.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/measured_spectrum.h"

namespace molvane {
class WorkControl;  // analysis/work_control.h
}

namespace molvane::reading {

// The work a scan read on this thread answers to, for as long as this
// lasts: the lines (Lines, LineSource) and a reader's loop over its scans
// tell it how far the read has come, and end early once it is asked to
// stop. The readers' signatures stay as they are; the caller, which set the
// work, tells a stop from the end of the file.
class WatchedRead {
public:
    explicit WatchedRead(WorkControl* work);
    ~WatchedRead();
    WatchedRead(const WatchedRead&) = delete;
    WatchedRead& operator=(const WatchedRead&) = delete;

    // Says that done bytes are read; true when the read is to stop. False
    // while no read is watched. A read in parts on several threads says the
    // furthest any part has come.
    static bool Stop(std::uint64_t done);
    // The work this thread's read answers to, for the threads a read starts
    // to watch it too; none while no read is watched.
    static WorkControl* Current();

private:
    WorkControl* outer_;
};

// The lines look at the watched work once in this many: cheap, and still a
// small part of a second on the largest file.
inline constexpr long long kLinesBetweenLooks = 4096;

inline constexpr std::size_t kLineQuoteLimit = 60;
inline constexpr std::size_t kFieldQuoteLimit = 30;
inline constexpr std::size_t kUnitLimit = 16;
// The marks of a layout sit in its first lines; a title line may come first.
inline constexpr int kSniffLines = 6;
// What backs a mark up (a table's header, a setup's units) comes within
// these non-blank lines.
inline constexpr int kEvidenceLines = 60;
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text);
std::string_view Unquote(std::string_view field);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool ContainsNoCase(std::string_view text, std::string_view piece);
// The cells programs write where a value was not measured.
bool IsEmptyMark(std::string_view field);

// The lines of a text, ended by LF, CR LF or CR, numbered from 1.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    // The next line; false at the end, or when the watched read is to stop.
    bool Next()
    {
        if (position_ >= text_.size())
            return false;
        if (number_ % kLinesBetweenLooks == kLinesBetweenLooks - 1 && WatchedRead::Stop(position_))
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
    bool more = false;           // a field follows the intensity
};

// The cells of a tab-separated line, each trimmed.
void SplitTabs(std::string_view line, std::vector<std::string_view>& cells);

// What separates the fields of a line; ' ' for runs of blanks.
char Separator(std::string_view line);
// The first two fields of a trimmed, non-empty line. Semicolon and tab
// separated exports come from locales that write a comma as decimal point.
Fields SplitLine(std::string_view line);

enum class NumberStatus { Ok, NotANumber, OutOfRange };
// Strict and locale-free: the whole field must be the number.
NumberStatus ReadNumber(std::string_view field, bool decimalComma, std::string& scratch, double& value);
// A plain decimal number ("-12.5", "3.27E-009") of at most 19 digits,
// leading zeros counted, as the same double std::from_chars gives, without
// the general parser where one rounding gives it; false for anything else
// (a sign '+', no digit before or after the point, text after the number,
// a number out of range).
bool ReadDecimal(std::string_view field, double& value);
// The same for the number at the start of [at, end): where it stops, or
// nullptr when no such number starts there.
const char* ScanDecimal(const char* at, const char* end, double& value);
// A number for a header value ("1", "2,5"), or NaN.
double HeaderNumber(std::string_view field);

// Text from the file made safe to show: control bytes and broken UTF-8
// become '?', and a long text is cut to `limit` characters.
std::string Printable(std::string_view text, std::size_t limit);
std::string Quoted(std::string_view field);

int Saturated(long long count);
SpectrumReadResult Success();
SpectrumReadResult Failure(long long line, std::string message);
SpectrumReadResult LineFailure(long long line, std::string_view text, std::string_view reason);
SpectrumReadResult TrendFailure();

// Why a field that should hold a number does not, or an empty string when it does.
std::string NumberProblem(const char* what, std::string_view field, NumberStatus status, double value);
// The mass of a data line, or why it is not one.
std::string MassProblem(std::string_view field, NumberStatus status, double mass);
// Reads a value cell into the trace; a mark of no value adds nothing.
// Returns why the cell cannot be read, or an empty string.
std::string AddPoint(ScanTrace& trace, double mass, std::string_view field, bool decimalComma, std::string& scratch);

// The one spelling this program shows for a unit a file names, whatever the
// layout: "A", "Torr", "mbar", "Pa" or "cps" however the file spells them
// ("Amps", "TORR", "c/s", "Counts/second"); a unit of mass ("amu", "u",
// "Da", "m/z", "Th") is no intensity's and reads as none; others as
// written, at most 16 characters.
std::string NormalUnit(std::string_view text);
// The unit in the last brackets of a column header ("Ion Current [A]").
std::string UnitInBrackets(std::string_view header);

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
        if (fields.more)
            return LineFailure(lines.Number(), line, "The line holds more than a mass and an intensity.");
        if (std::string problem = AddPoint(trace, mass, fields.intensity, fields.decimalComma, scratch);
            !problem.empty())
            return LineFailure(lines.Number(), line, problem);
    }
    return Success();
}

// Dates and times as RGA programs write them, on the file's own clock.

// Seconds since 1970-01-01 of a date and a time of day; none for a date
// that does not exist.
std::optional<double> ClockSeconds(int year, int month, int day, double secondsOfDay);
// "13:23:27" or "13:23:27.641"; none otherwise.
std::optional<double> TimeOfDay(std::string_view text);

// A date and time as "28/11/2022 13:51:12" or "4.9.2021 01:22:35.641": two
// numbers of day and month in an order the text does not tell, the year,
// and the time of day.
struct DateCell {
    int first = 0;
    int second = 0;
    int year = 0;
    double seconds = 0.0;
};
std::optional<DateCell> ReadDateCell(std::string_view text);

// A clock reading in whole seconds and the fraction apart: as one number
// from 1970 it would keep barely a microsecond.
struct ClockReading {
    double whole = 0.0;
    double fraction = 0.0;
};
// An Extorr row's time, "2024/03/04 10:40:00.137": year, month, day.
std::optional<ClockReading> ReadExtorrClock(std::string_view text);

// Whether any of the first `count` non-blank lines of a text passes test.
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

}  // namespace molvane::reading
