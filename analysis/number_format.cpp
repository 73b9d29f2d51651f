#include "analysis/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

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

std::string FormatFixed(double value, int width, int decimals)
{
    width = std::clamp(width, 0, kMaxFieldWidth);
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    const auto fieldLength = static_cast<std::size_t>(width + decimals + 2);
    const auto overflow = [&] {
        std::string text = "overflow";
        if (fieldLength > 8)
            text += kStars.substr(0, std::min(fieldLength - 8, kStars.size()));
        return text;
    };
    if (!std::isfinite(value))
        return overflow();

    // The magnitude rounded to `decimals` places: the largest double has 309
    // integer digits.
    std::array<char, 400> converted{};
    const auto [end, error] = std::to_chars(converted.data(), converted.data() + converted.size(),
                                            std::fabs(value), std::chars_format::fixed, decimals);
    if (error != std::errc{})
        return overflow();
    std::string digits;  // without the point and without leading zeros
    for (const char* c = converted.data(); c != end; ++c) {
        if (*c != '.' && !(digits.empty() && *c == '0'))
            digits += *c;
    }
    const bool negative = value < 0.0;

    // The digits before the point, at least "0", then the point and the decimals.
    int integerDigits = std::max(static_cast<int>(digits.size()) - decimals, 0);
    std::string text;
    if (integerDigits == 0) {
        text = "0.";
        text.append(static_cast<std::size_t>(decimals) - digits.size(), '0');
        text += digits;
        integerDigits = 1;
    } else {
        text = digits;
        text.insert(static_cast<std::size_t>(integerDigits), 1, '.');
    }
    text.insert(text.begin(), negative ? '-' : ' ');
    const int signAndDigits = integerDigits + 1;
    if (signAndDigits > width + 1)
        return overflow();
    text.insert(0, static_cast<std::size_t>(width + 1 - signAndDigits), ' ');
    return text;
}

std::string FormatInteger(int value, int width)
{
    std::string text = FormatFixed(static_cast<double>(value), width, 0);
    text.resize(std::min(text.size(), static_cast<std::size_t>(std::clamp(width, 0, kMaxFieldWidth) + 1)));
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
