#include "analysis/readers/reader_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>
#include <string>
#include <utility>

#include "analysis/work_control.h"

namespace molvane::reading {

namespace {
thread_local WorkControl* watchedWork = nullptr;
}  // namespace

WatchedRead::WatchedRead(WorkControl* work) : outer_(std::exchange(watchedWork, work)) {}

WatchedRead::~WatchedRead()
{
    watchedWork = outer_;
}

bool WatchedRead::Stop(std::uint64_t done)
{
    if (watchedWork == nullptr)
        return false;
    if (static_cast<long long>(done) > watchedWork->Done())
        watchedWork->SetDone(static_cast<long long>(done));
    return watchedWork->StopRequested();
}

WorkControl* WatchedRead::Current()
{
    return watchedWork;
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

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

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

bool IsEmptyMark(std::string_view field)
{
    return field == "nan" || field == "-nan" || field == "nan(ind)" || field == "-nan(ind)" || field == "---";
}

char Separator(std::string_view line)
{
    for (const char separator : {';', '\t', ','}) {
        if (line.find(separator) != std::string_view::npos)
            return separator;
    }
    return ' ';
}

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
    const std::size_t secondEnd = rest.find(separator);
    fields.intensity = Unquote(rest.substr(0, secondEnd));
    fields.more = secondEnd != std::string_view::npos && !Trim(rest.substr(secondEnd + 1)).empty();
    return fields;
}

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

const char* ScanDecimal(const char* at, const char* end, double& value)
{
    const char* const start = at;
    const bool negative = at != end && *at == '-';
    if (negative)
        ++at;
    const auto digit = [&](const char* p) { return p != end && *p >= '0' && *p <= '9'; };
    std::uint64_t digits = 0;
    int count = 0;  // digits taken, leading zeros too: 19 always fit
    int scale = 0;  // the power of ten the digits are in
    const char* const first = at;
    for (; digit(at); ++at)
        digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
    count = static_cast<int>(at - first);
    if (count == 0 || count > 19)
        return nullptr;
    if (at != end && *at == '.') {
        const char* const fraction = ++at;
        for (; digit(at); ++at)
            digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
        scale = -static_cast<int>(at - fraction);
        count -= scale;
        if (scale == 0 || count > 19)
            return nullptr;
    }
    if (at != end && (*at == 'e' || *at == 'E')) {
        ++at;
        const bool down = at != end && *at == '-';
        if (at != end && (*at == '-' || *at == '+'))
            ++at;
        const char* const exponent = at;
        int power = 0;
        for (; digit(at) && power < 10000; ++at)
            power = power * 10 + (*at - '0');
        if (at == exponent)
            return nullptr;
        scale += down ? -power : power;
    }
    // Clinger's fast path: the digits and the power of ten are exact doubles,
    // so one correctly rounded product or quotient is the nearest double,
    // as from_chars's. Anything else is left to from_chars.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digits > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) {
        const auto [stop, error] = std::from_chars(start, at, value, std::chars_format::general);
        return stop == at && error == std::errc() ? at : nullptr;
    }
    const auto exact = static_cast<double>(digits);
    value = scale < 0 ? exact / kPowers[-scale] : exact * kPowers[scale];
    if (negative)
        value = -value;
    return at;
}

bool ReadDecimal(std::string_view field, double& value)
{
    const char* const end = field.data() + field.size();
    return ScanDecimal(field.data(), end, value) == end;
}

double HeaderNumber(std::string_view field)
{
    std::string scratch;
    double value = 0.0;
    if (ReadNumber(Unquote(field), true, scratch, value) != NumberStatus::Ok || !std::isfinite(value))
        return std::nan("");
    return value;
}

namespace {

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

}  // namespace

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
    return Failure(0, std::string(kTrendRecord));
}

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

namespace {

// A file of short lines at a few masses, repeated, would hold every point
// until the reduction keeps the largest of each mass: 16 bytes a point for
// a line of 4. Before the trace grows past this, its points at one mass are
// merged as the reduction would merge them, so that memory follows the
// masses and not the lines.
constexpr std::size_t kCompactFrom = std::size_t{1} << 20;

void Compact(ScanTrace& trace)
{
    if (!trace.overflowed.empty())
        return;  // the text layouts flag no overflow; a flag would need its index kept
    struct Point {
        double mass;
        double value;
    };
    std::vector<Point> points;
    std::vector<Point> kept;  // what the reduction would not merge: not finite, or out of range
    points.reserve(trace.masses.size());
    for (std::size_t i = 0; i < trace.masses.size(); ++i) {
        const Point point{trace.masses[i], trace.values[i]};
        const bool mergeable = std::isfinite(point.mass) && std::isfinite(point.value) && point.mass >= 0.0 &&
                               point.mass < kPatternBins - 0.5;
        (mergeable ? points : kept).push_back(point);
    }
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.mass < b.mass; });
    std::size_t distinct = 0;
    for (const Point& point : points) {
        if (distinct > 0 && points[distinct - 1].mass == point.mass)
            points[distinct - 1].value = std::max(points[distinct - 1].value, point.value);
        else
            points[distinct++] = point;
    }
    trace.merged += points.size() - distinct;
    points.resize(distinct);
    trace.masses.clear();
    trace.values.clear();
    for (const std::vector<Point>* part : {&points, &kept}) {
        for (const Point& point : *part) {
            trace.masses.push_back(point.mass);
            trace.values.push_back(point.value);
        }
    }
}

}  // namespace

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
    if (trace.masses.size() == trace.masses.capacity() && trace.masses.size() >= kCompactFrom)
        Compact(trace);
    trace.masses.push_back(mass);
    trace.values.push_back(value);
    return {};
}

namespace {

// Windows programs write units such as "°C" in Latin-1: text that is not
// UTF-8 is read as Latin-1, so that it shows as written.
std::string AsUtf8(std::string_view text)
{
    bool utf8 = true;
    for (std::size_t at = 0; at < text.size() && utf8;) {
        const auto c = static_cast<unsigned char>(text[at]);
        const std::size_t length = c >= 0x80 ? Utf8Length(text, at) : 1;
        utf8 = length != 0;
        at += length;
    }
    if (utf8)
        return std::string(text);
    std::string converted;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            converted += c;
        } else {
            converted += static_cast<char>(0xC0 | byte >> 6);
            converted += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return converted;
}

}  // namespace

std::string NormalUnit(std::string_view written)
{
    const std::string utf8 = AsUtf8(Trim(written));
    std::string_view text = utf8;
    struct Known {
        std::string_view written;
        std::string_view shown;
    };
    static constexpr Known kKnown[] = {
        {"a", "A"},       {"amp", "A"},     {"amps", "A"},      {"torr", "Torr"}, {"mbar", "mbar"},
        {"pa", "Pa"},     {"cps", "cps"},   {"c/s", "cps"},     {"counts/s", "cps"}, {"counts/second", "cps"},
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

void SplitTabs(std::string_view line, std::vector<std::string_view>& cells)
{
    cells.clear();
    for (;;) {
        const std::size_t tab = line.find('\t');
        cells.push_back(Trim(line.substr(0, tab)));
        if (tab == std::string_view::npos)
            return;
        line.remove_prefix(tab + 1);
    }
}

std::optional<double> ClockSeconds(int year, int month, int day, double secondsOfDay)
{
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    // Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long long days = static_cast<long long>(era) * 146097 + dayOfEra - 719468;
    return static_cast<double>(days) * 86400.0 + secondsOfDay;
}

std::optional<double> TimeOfDay(std::string_view text)
{
    int parts[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != ':')
                return std::nullopt;
            ++at;
        }
        const std::size_t from = at;
        while (at < text.size() && at - from < 2 && text[at] >= '0' && text[at] <= '9')
            parts[i] = parts[i] * 10 + (text[at++] - '0');
        if (at == from)
            return std::nullopt;
    }
    double fraction = 0.0;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        // Digits over a power of ten, one rounding: ".137" is the double nearest 0.137.
        long long digits = 0;
        long long scale = 1;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            if (scale < 1000000000) {
                digits = digits * 10 + (text[at] - '0');
                scale *= 10;
            }
        }
        fraction = static_cast<double>(digits) / static_cast<double>(scale);
    }
    if (at != text.size() || parts[0] > 23 || parts[1] > 59 || parts[2] > 60)
        return std::nullopt;
    return parts[0] * 3600.0 + parts[1] * 60.0 + parts[2] + fraction;
}

// A date and time as "28/11/2022 13:51:12" or "4.9.2021 01:22:35.641": two
// numbers of day and month in an order the text does not tell, the year,
// and the time of day.
std::optional<DateCell> ReadDateCell(std::string_view text)
{
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    std::array<int, 3> parts{};
    std::string_view date = text.substr(0, blank);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::size_t at = 0;
        while (at < date.size() && at < 4 && date[at] >= '0' && date[at] <= '9')
            parts[i] = parts[i] * 10 + (date[at++] - '0');
        if (at == 0)
            return std::nullopt;
        if (i + 1 < parts.size()) {
            if (at >= date.size() || (date[at] != '.' && date[at] != '/' && date[at] != '-'))
                return std::nullopt;
            ++at;
        } else if (at != date.size()) {
            return std::nullopt;
        }
        date.remove_prefix(at);
    }
    const std::optional<double> seconds = TimeOfDay(Trim(text.substr(blank)));
    if (!seconds)
        return std::nullopt;
    return DateCell{parts[0], parts[1], parts[2], *seconds};
}

// "2024/03/04 10:40:00.137": year, month, day.
std::optional<ClockReading> ReadExtorrClock(std::string_view text)
{
    text = Unquote(Trim(text));
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos || blank != 10 || (text[4] != '/' && text[4] != '-') || text[7] != text[4])
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < lengths[i]; ++j) {
            const char c = text[starts[i] + j];
            if (c < '0' || c > '9')
                return std::nullopt;
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    const std::optional<double> seconds = TimeOfDay(Trim(text.substr(blank)));
    if (!seconds)
        return std::nullopt;
    const double whole = std::floor(*seconds);
    const std::optional<double> clock = ClockSeconds(parts[0], parts[1], parts[2], whole);
    if (!clock)
        return std::nullopt;
    return ClockReading{*clock, *seconds - whole};
}

}  // namespace molvane::reading
