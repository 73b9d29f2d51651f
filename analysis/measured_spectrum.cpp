#include "analysis/measured_spectrum.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

namespace molvane {

namespace {

// A spectrum is a few thousand lines; anything this large is the wrong file,
// and reading it whole would only cost memory.
constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;
constexpr std::size_t kLineQuoteLimit = 60;
constexpr std::size_t kFieldQuoteLimit = 30;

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

struct Fields {
    std::string_view mass;
    std::string_view intensity;  // empty when the line has none
    bool decimalComma = false;
};

// The first two fields of a trimmed, non-empty line. Semicolon and tab
// separated exports come from locales that write a comma as decimal point.
Fields SplitLine(std::string_view line)
{
    Fields fields;
    char separator = ' ';
    if (line.find(';') != std::string_view::npos) {
        separator = ';';
        fields.decimalComma = true;
    } else if (line.find('\t') != std::string_view::npos) {
        separator = '\t';
        fields.decimalComma = true;
    } else if (line.find(',') != std::string_view::npos) {
        separator = ',';
    }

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

SpectrumReadResult Failure(long long line, std::string message)
{
    return {false, Saturated(line), std::move(message)};
}

SpectrumReadResult LineFailure(long long line, std::string_view text, std::string_view reason)
{
    return Failure(line, "Line " + std::to_string(line) + " could not be read: \"" + Printable(text, kLineQuoteLimit) +
                             "\". " + std::string(reason));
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

std::string SystemReason(int error)
{
    return std::strerror(error != 0 ? error : EIO);
}

}  // namespace

SpectrumReadResult ParseMeasuredSpectrum(std::string_view text, MeasuredSpectrum& spectrum,
                                         const SpectrumReadOptions& /*options*/)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());

    MeasuredSpectrum parsed;
    std::string scratch;
    long long lineNumber = 0;
    long long points = 0;
    long long outOfRange = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = position;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const std::string_view line = Trim(text.substr(position, end - position));
        position = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++position;
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;

        const Fields fields = SplitLine(line);
        double mass = 0.0;
        const NumberStatus massStatus = ReadNumber(fields.mass, fields.decimalComma, scratch, mass);
        if (massStatus == NumberStatus::NotANumber && points == 0)
            continue;  // a header line: exporters write a few before the data
        if (fields.mass.empty())
            return LineFailure(lineNumber, line, "The line does not start with a mass.");
        if (std::string problem = NumberProblem("mass", fields.mass, massStatus, mass); !problem.empty())
            return LineFailure(lineNumber, line, problem);
        if (mass < 0.0)
            return LineFailure(lineNumber, line,
                               "The mass " + Printable(fields.mass, kFieldQuoteLimit) + " is negative.");

        if (fields.intensity.empty())
            return LineFailure(lineNumber, line, "There is no intensity after the mass.");
        double intensity = 0.0;
        const NumberStatus intensityStatus = ReadNumber(fields.intensity, fields.decimalComma, scratch, intensity);
        if (std::string problem = NumberProblem("intensity", fields.intensity, intensityStatus, intensity);
            !problem.empty())
            return LineFailure(lineNumber, line, problem);

        ++points;
        // Compared before rounding, so that no huge mass reaches lround.
        if (mass >= kPatternBins - 0.5) {
            ++outOfRange;
            continue;
        }
        const auto bin = static_cast<std::size_t>(std::lround(mass));
        // Negative intensities are real (baseline noise), so the flag, not a
        // zero, tells whether the bin has a value yet.
        if (!parsed.reported[bin] || intensity > parsed.intensity[bin])
            parsed.intensity[bin] = intensity;
        parsed.reported[bin] = true;
    }

    if (points == 0)
        return Failure(0, "No mass and intensity pairs were found.");
    if (points == outOfRange)
        return Failure(0, "No mass from 0 to " + std::to_string(kPatternBins - 1) + " was found.");

    parsed.pointCount = Saturated(points);
    parsed.outOfRangeCount = Saturated(outOfRange);
    for (std::size_t bin = 0; bin < parsed.intensity.size(); ++bin) {
        const double value = parsed.intensity[bin];
        if (parsed.reported[bin] && value > 0.0 && (parsed.smallestReported == 0.0 || value < parsed.smallestReported))
            parsed.smallestReported = value;
    }
    spectrum = parsed;
    return {true, 0, {}};
}

SpectrumReadResult ReadMeasuredSpectrumFile(const std::string& path, MeasuredSpectrum& spectrum,
                                            const SpectrumReadOptions& options)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::file_status status = fs::status(path, ignored);
    if (fs::is_directory(status))
        return Failure(0, "The file could not be opened: " + SystemReason(EISDIR) + ".");
    const std::string tooLarge = "The file is larger than 64 MiB, too large for a spectrum.";
    std::uintmax_t expected = 0;
    if (fs::is_regular_file(status)) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(path, error);
        if (!error && size > kMaxFileBytes)
            return Failure(0, tooLarge);
        if (!error)
            expected = size;
    }

    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    errno = 0;
    const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return Failure(0, "The file could not be opened: " + SystemReason(errno) + ".");

    std::string text;
    for (;;) {
        // A regular file comes in one read (and one more to see its end); a
        // pipe or a device, which has no size to check first, in pieces.
        std::size_t chunk = 1 << 16;
        if (expected + 1 > text.size())
            chunk = std::max<std::size_t>(chunk, static_cast<std::size_t>(expected + 1 - text.size()));
        const std::size_t before = text.size();
        try {
            text.resize(before + chunk);
        } catch (const std::bad_alloc&) {
            return Failure(0, "There is not enough memory to read the file.");
        }
        errno = 0;
        const std::size_t count = std::fread(text.data() + before, 1, chunk, file.get());
        const int error = errno;
        text.resize(before + count);
        if (text.size() > kMaxFileBytes)
            return Failure(0, tooLarge);
        if (count < chunk) {
            if (std::ferror(file.get()))
                return Failure(0, "The file could not be read: " + SystemReason(error) + ".");
            break;  // a short read without an error is the end
        }
    }
    return ParseMeasuredSpectrum(text, spectrum, options);
}

}  // namespace molvane
