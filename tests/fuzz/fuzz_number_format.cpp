// FormatFixed and FormatInteger over any double, width 0 to 40 and 0 to 20
// decimals: the field has its exact length, or is the overflow text, and the
// digits read back within half a unit of the last decimal.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis/number_format.h"
#include "fuzz_check.h"

using namespace molvane;

namespace {

bool IsOverflow(const std::string& text, std::size_t fieldLength)
{
    const std::size_t stars = fieldLength > 8 ? std::min<std::size_t>(fieldLength - 8, 27) : 0;
    return text == "overflow" + std::string(stars, '*');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < sizeof(double) + 2)
        return 0;
    double value = 0.0;
    std::memcpy(&value, data, sizeof value);
    const int width = data[sizeof value] % 41;
    const int decimals = data[sizeof value + 1] % 21;
    const auto fieldLength = static_cast<std::size_t>(width + decimals + 2);

    const std::string text = FormatFixed(value, width, decimals);
    if (!IsOverflow(text, fieldLength)) {
        Check(std::isfinite(value));
        Check(text.size() == fieldLength);
        Check(text[static_cast<std::size_t>(width + 1)] == '.');
        Check((text.find('-') != std::string::npos) == (value < 0.0));
        const double back = std::strtod(text.c_str(), nullptr);
        const double tolerance = 0.5 * std::pow(10.0, -decimals) + 4 * std::abs(std::nextafter(value, INFINITY) - value);
        Check(std::abs(back - value) <= tolerance * (1 + 1e-12));
    }

    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    const std::size_t limit = data[0] % 40;
    FormatFixed(value, std::span<char>(buffer, limit), width, decimals);
    for (std::size_t i = limit; i < sizeof buffer; ++i)
        Check(buffer[i] == '#');

    const std::uint32_t bits =
        static_cast<std::uint32_t>(data[2] | data[3] << 8 | data[4] << 16) | static_cast<std::uint32_t>(data[5]) << 24;
    const int integer = static_cast<int>(static_cast<std::int32_t>(bits));
    const std::string digits = FormatInteger(integer, width);
    const std::string field = FormatFixed(static_cast<double>(integer), width, 0);
    if (IsOverflow(field, static_cast<std::size_t>(width + 2))) {
        Check(digits == field.substr(0, static_cast<std::size_t>(width) + 1));
    } else {
        Check(digits.size() == static_cast<std::size_t>(width) + 1);
        Check(std::strtoll(digits.c_str(), nullptr, 10) == integer);
    }
    return 0;
}
