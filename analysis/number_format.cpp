#include "analysis/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace molvane {

namespace {

constexpr std::string_view kStars = "***************************";  // at most 27

void CopyTerminated(std::span<char> buffer, std::string_view text)
{
    if (buffer.empty())
        return;
    const std::size_t length = std::min(text.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), text.data(), length);
    buffer[length] = '\0';
}

}  // namespace

namespace {

// Leading spaces up to this many go into a field's one piece of text.
constexpr int kFieldSpaces = 64;

// Powers of ten that are doubles exactly.
constexpr std::array<double, 16> kTens = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// magnitude * 10^decimals rounded to a whole number, when it can be had
// exactly without converting the double in full: the product as a double is
// within half a unit in its last place of the exact one; below 1e15 its
// fraction is exact too, and when that is farther from a half than the
// product's error can reach, the nearest whole number of the double is that
// of the exact product.
std::optional<std::uint64_t> QuicklyRounded(double magnitude, int decimals)
{
    if (decimals >= static_cast<int>(kTens.size()))
        return std::nullopt;
    const double scaled = magnitude * kTens[static_cast<std::size_t>(decimals)];
    if (!(scaled < 1e15))
        return std::nullopt;
    const auto whole = static_cast<std::uint64_t>(scaled);  // not negative: truncation is the floor
    const double fraction = scaled - static_cast<double>(whole);
    if (!(std::fabs(fraction - 0.5) > scaled * 1e-15))
        return std::nullopt;
    return whole + (fraction > 0.5 ? 1 : 0);
}

// A field of at most kShortField characters from a rounded number, written
// right to left at out: its end, or nothing when its integer digits do not
// fit width (what was written then is of no use). Without the point (and
// then with 0 decimals), the field ends with the integer digits
// (FormatInteger's cut).
constexpr int kShortField = 64;
char* WriteShortField(char* out, std::uint64_t rounded, bool negative, int width, int decimals, bool point)
{
    const int length = width + 1 + (point ? decimals + 1 : 0);
    char* at = out + length;
    for (int d = 0; d < decimals; ++d) {
        *--at = static_cast<char>('0' + rounded % 10);
        rounded /= 10;
    }
    if (point)
        *--at = '.';
    // At least one integer digit, and room for the sign before them.
    do {
        if (at - out <= 1)
            return nullptr;
        *--at = static_cast<char>('0' + rounded % 10);
        rounded /= 10;
    } while (rounded != 0);
    *--at = negative ? '-' : ' ';
    std::fill(out, at, ' ');
    return out + length;
}

// The digits of magnitude correctly rounded to decimals places, without
// the point and without leading zeros (none for 0); their count, or -1 when
// they cannot be had.
int RoundedDigits(double magnitude, int decimals, std::array<char, 400>& digits)
{
    if (const std::optional<std::uint64_t> rounded = QuicklyRounded(magnitude, decimals)) {
        if (*rounded == 0)
            return 0;
        const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), *rounded);
        return static_cast<int>(end - digits.data());
    }
    // Near a half, or large: the library's conversion (the largest double has
    // 309 integer digits).
    std::array<char, 400> converted{};
    const auto [end, error] = std::to_chars(converted.data(), converted.data() + converted.size(), magnitude,
                                            std::chars_format::fixed, decimals);
    if (error != std::errc{})
        return -1;
    int count = 0;
    for (const char* c = converted.data(); c != end; ++c) {
        if (*c != '.' && !(count == 0 && *c == '0'))
            digits[static_cast<std::size_t>(count++)] = *c;
    }
    return count;
}

}  // namespace

namespace {

// FormatFixed in full, for width and decimals already clamped.
void AppendFixedInFull(std::string& text, double value, int width, int decimals)
{
    const auto fieldLength = static_cast<std::size_t>(width + decimals + 2);
    std::array<char, 400> digits;
    const int count = std::isfinite(value) ? RoundedDigits(std::fabs(value), decimals, digits) : -1;
    // The digits before the point, at least "0", then the point and the decimals.
    const int integerDigits = std::max(count - decimals, 0);
    const int shownInteger = std::max(integerDigits, 1);
    if (count < 0 || shownInteger > width) {
        text += "overflow";
        if (fieldLength > 8)
            text += kStars.substr(0, std::min(fieldLength - 8, kStars.size()));
        return;
    }
    // The field in one piece; the spaces of a very wide one on their own.
    std::array<char, 512> field;
    char* out = field.data();
    const int spaces = width - shownInteger;
    if (spaces > kFieldSpaces)
        text.append(static_cast<std::size_t>(spaces), ' ');
    else
        out = std::fill_n(out, spaces, ' ');
    *out++ = value < 0.0 ? '-' : ' ';
    if (integerDigits == 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, decimals - count, '0');
        out = std::copy_n(digits.data(), count, out);
    } else {
        out = std::copy_n(digits.data(), integerDigits, out);
        *out++ = '.';
        out = std::copy_n(digits.data() + integerDigits, count - integerDigits, out);
    }
    text.append(field.data(), out);
}

// Most fields of a report: short, and their number quickly rounded.
char* WriteQuickly(char* out, double value, int width, int decimals)
{
    if (width + decimals + 2 > kShortField || !std::isfinite(value))
        return nullptr;
    const std::optional<std::uint64_t> rounded = QuicklyRounded(std::fabs(value), decimals);
    return rounded ? WriteShortField(out, *rounded, value < 0.0, width, decimals, true) : nullptr;
}

char* WriteIntegerQuickly(char* out, int value, int width)
{
    if (width + 1 > kShortField)
        return nullptr;
    const auto magnitude = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(value)));
    return WriteShortField(out, magnitude, value < 0, width, 0, false);
}

}  // namespace

std::size_t FieldRoom(int width, int decimals)
{
    constexpr std::size_t kOverflowText = 8 + kStars.size();
    return std::max(static_cast<std::size_t>(std::clamp(width, 0, kMaxFieldWidth) +
                                             std::clamp(decimals, 0, kMaxDecimals) + 2),
                    kOverflowText);
}

void AppendFixed(std::string& text, double value, int width, int decimals)
{
    width = std::clamp(width, 0, kMaxFieldWidth);
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    std::array<char, kShortField> field;
    if (const char* end = WriteQuickly(field.data(), value, width, decimals)) {
        text.append(field.data(), static_cast<std::size_t>(end - field.data()));
        return;
    }
    AppendFixedInFull(text, value, width, decimals);
}

char* WriteFixed(char* out, double value, int width, int decimals)
{
    width = std::clamp(width, 0, kMaxFieldWidth);
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    if (char* end = WriteQuickly(out, value, width, decimals))
        return end;
    std::string text;
    AppendFixedInFull(text, value, width, decimals);
    return std::copy(text.begin(), text.end(), out);
}

void AppendInteger(std::string& text, int value, int width)
{
    width = std::clamp(width, 0, kMaxFieldWidth);
    // As FormatFixed with 0 decimals writes it, without the point at its end.
    std::array<char, kShortField> field;
    if (const char* end = WriteIntegerQuickly(field.data(), value, width)) {
        text.append(field.data(), static_cast<std::size_t>(end - field.data()));
        return;
    }
    const std::size_t start = text.size();
    AppendFixedInFull(text, static_cast<double>(value), width, 0);
    text.resize(std::min(text.size(), start + static_cast<std::size_t>(width) + 1));
}

char* WriteInteger(char* out, int value, int width)
{
    width = std::clamp(width, 0, kMaxFieldWidth);
    if (char* end = WriteIntegerQuickly(out, value, width))
        return end;
    std::string text;
    AppendInteger(text, value, width);
    return std::copy(text.begin(), text.end(), out);
}

std::string FormatFixed(double value, int width, int decimals)
{
    std::string text;
    AppendFixed(text, value, width, decimals);
    return text;
}

std::string FormatInteger(int value, int width)
{
    std::string text;
    AppendInteger(text, value, width);
    return text;
}

void FormatFixed(double value, std::span<char> buffer, int width, int decimals)
{
    CopyTerminated(buffer, FormatFixed(value, width, decimals));
}

void FormatInteger(int value, std::span<char> buffer, int width)
{
    CopyTerminated(buffer, FormatInteger(value, width));
}

void FillChars(std::span<char> buffer, char c, int n)
{
    if (buffer.empty())
        return;
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(n, 0)), buffer.size() - 1);
    std::fill_n(buffer.begin(), count, c);
    buffer[count] = '\0';
}

void InsertString(std::span<char> buffer, std::string_view text, int n)
{
    if (buffer.empty())
        return;
    const std::size_t length = strnlen(buffer.data(), buffer.size() - 1);
    const std::size_t at = std::min(static_cast<std::size_t>(std::max(n, 0)), length);
    std::string joined(buffer.data(), length);
    joined.insert(at, text);
    CopyTerminated(buffer, joined);
}

double Power(double x, int n)
{
    double result = 1.0;
    for (int i = 0; i < n; ++i) {
        result *= x;
        // Past zero or infinity further products change at most the sign.
        if (result == 0.0 || std::isinf(result)) {
            const bool flipsOddTimes = x < 0.0 && (n - 1 - i) % 2 == 1;
            return flipsOddTimes ? -result : result;
        }
    }
    return result;
}

double DisplayThreshold(int accuracy)
{
    return 0.5 / Power(10.0, accuracy);
}

}  // namespace molvane
