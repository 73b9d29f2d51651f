#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/number_format.h"

namespace molvane {
namespace {

struct FixedCase {
    double value;
    int width;
    int decimals;
    std::string_view expected;
};

TEST(FormatFixed, WorkedExamples)
{
    const FixedCase cases[] = {
        {12.3456, 5, 2, "    12.35"},
        {-0.05, 3, 2, "  -0.05"},
        {0.0, 5, 2, "     0.00"},
        {0.001, 5, 2, "     0.00"},
        {-0.001, 5, 2, "    -0.00"},
        {99.99, 5, 1, "   100.0"},
        {99.7320736, 5, 0, "   100."},
        {57.4109, 5, 4, "    57.4109"},
        {1234.5, 3, 1, "overflow"},
        {1000000.0, 5, 2, "overflow*"},
        {123456.0, 5, 3, "overflow**"},
    };
    for (const FixedCase& c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals), c.expected) << c.value << " " << c.width << " " << c.decimals;
}

TEST(FormatFixed, WidthRoundingAndSign)
{
    const FixedCase cases[] = {
        // The sign stands right before the first digit.
        {-12.5, 5, 1, "   -12.5"},
        {7.0, 0, 0, "overflow"},
        {0.4, 0, 0, "overflow"},  // "0" is an integer digit too, and width 0 has no room
        {5.0, 1, 0, " 5."},
        {-5.0, 1, 0, "-5."},
        {12.0, 1, 0, "overflow"},
        // Rounding that carries into a new integer digit widens the integer part.
        {99.99, 2, 1, "overflow"},
        {9.96, 1, 1, "overflow"},
        {9.94, 1, 1, " 9.9"},
        {0.96, 1, 1, " 1.0"},
        {0.05, 5, 1, "     0.1"},   // 0.05 is stored a little above 0.05
        {0.15, 5, 1, "     0.1"},   // ... and 0.15 a little below
        {0.125, 5, 2, "     0.12"},  // an exact half goes to the even digit
        {0.375, 5, 2, "     0.38"},
        {2.5, 3, 0, "   2."},
        // Zero and values that round to zero.
        {-0.0, 5, 2, "     0.00"},  // negative zero is not negative
        {-0.004, 3, 2, "  -0.00"},
        {1e-300, 3, 4, "   0.0000"},
        {0.0, 3, 0, "   0."},
        // Decimals.
        {1.0 / 3.0, 1, 20, " 0.33333333333333331483"},
        {100.0, 5, 4, "   100.0000"},
    };
    for (const FixedCase& c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals), c.expected) << c.value << " " << c.width << " " << c.decimals;
}

TEST(FormatFixed, OverflowText)
{
    // The stars make the text as long as the field, but never more than 27.
    EXPECT_EQ(FormatFixed(1e9, 6, 0), "overflow");
    EXPECT_EQ(FormatFixed(1e9, 7, 0), "overflow*");
    EXPECT_EQ(FormatFixed(1e40, 33, 0), "overflow***************************");
    EXPECT_EQ(FormatFixed(1e40, 33, 1), "overflow***************************");
    EXPECT_EQ(FormatFixed(1e40, 30, 10), "overflow***************************");
    EXPECT_EQ(FormatFixed(-1e40, 40, 0), "overflow***************************");
    EXPECT_EQ(FormatFixed(-1e40, 41, 0), "-10000000000000000303786028427003666890752.");  // exactly fits
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(FormatFixed(infinity, 5, 2), "overflow*");
    EXPECT_EQ(FormatFixed(-infinity, 3, 0), "overflow");
    EXPECT_EQ(FormatFixed(std::nan(""), 5, 1), "overflow");
}

TEST(FormatFixed, HugeValuesWideFieldsAndOddArguments)
{
    const double largest = std::numeric_limits<double>::max();
    EXPECT_EQ(FormatFixed(largest, 400, 0).size(), 402u);
    EXPECT_EQ(FormatFixed(largest, 5, 20), "overflow*******************");
    EXPECT_EQ(FormatFixed(1.5, -3, -2), "overflow");  // clamped to width 0, 0 decimals
    EXPECT_EQ(FormatFixed(1.5, 1, -2), " 2.");
    EXPECT_EQ(FormatFixed(1.0, 1, 500).size(), static_cast<std::size_t>(kMaxDecimals + 3));
}

// The digits of a correctly rounded conversion, as printf gives them, for
// values of every size the reports show and for values at and beside the
// halves where rounding turns.
TEST(FormatFixed, DigitsAreThoseOfACorrectlyRoundedConversion)
{
    const auto reference = [](double value, int width, int decimals) {
        std::array<char, 512> text{};
        std::snprintf(text.data(), text.size(), "%.*f", decimals, std::fabs(value));
        std::string digits = text.data();
        if (value < 0.0)
            digits.insert(0, 1, '-');
        else
            digits.insert(0, 1, ' ');
        if (decimals == 0)
            digits += '.';
        return std::string(static_cast<std::size_t>(width + decimals + 2) - digits.size(), ' ') + digits;
    };
    std::mt19937_64 random(20261212);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        const double mantissa = std::uniform_real_distribution<double>(-10.0, 10.0)(random);
        values.push_back(mantissa * std::pow(10.0, std::uniform_int_distribution<int>(-8, 16)(random)));
    }
    for (int decimals = 0; decimals <= 6; ++decimals) {
        for (long long k = 0; k < 2000; k += 7) {
            const double half = (static_cast<double>(k) + 0.5) / std::pow(10.0, decimals);
            values.insert(values.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300), -half});
        }
    }
    for (const double value : values) {
        for (int decimals = 0; decimals <= 6; ++decimals) {
            const std::string expected = reference(value, 20, decimals);
            ASSERT_EQ(FormatFixed(value, 20, decimals), expected) << value << " " << decimals;
            std::string appended = "x";
            AppendFixed(appended, value, 20, decimals);
            ASSERT_EQ(appended, "x" + expected) << value << " " << decimals;
        }
    }
}

// Written in place, the fields are those of FormatFixed and FormatInteger,
// within the room FieldRoom promises: short and wide fields, overflow,
// values that go the library's way, and arguments out of range.
TEST(FormatFixed, WrittenInPlaceTheSameWithinItsRoom)
{
    const double largest = std::numeric_limits<double>::max();
    const FixedCase cases[] = {
        {12.3456, 5, 2, ""},  {-0.05, 3, 2, ""},   {0.125, 5, 2, ""},     {99.99, 2, 1, ""},
        {1e9, 7, 0, ""},      {1e40, 33, 1, ""},   {-1e40, 41, 0, ""},    {largest, 400, 0, ""},
        {largest, 5, 20, ""}, {1.5, -3, -2, ""},   {1.0, 1, 500, ""},     {std::nan(""), 5, 1, ""},
        {1e300, 60, 3, ""},   {1.0 / 3.0, 1, 20, ""}, {-0.0, 5, 2, ""},    {57.4109, 62, 0, ""},
    };
    for (const FixedCase& c : cases) {
        const std::size_t room = FieldRoom(c.width, c.decimals);
        std::vector<char> buffer(room + 1, '#');
        const char* const end = WriteFixed(buffer.data(), c.value, c.width, c.decimals);
        EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(end - buffer.data())),
                  FormatFixed(c.value, c.width, c.decimals))
            << c.value << " " << c.width << " " << c.decimals;
        EXPECT_EQ(buffer[room], '#') << c.value << " " << c.width << " " << c.decimals;
    }
    for (const int value : {0, 42, -7, 1234, -2147483647 - 1, 2147483647}) {
        for (const int width : {-1, 0, 3, 10, 12, 70}) {
            const std::size_t room = FieldRoom(width, 0);
            std::vector<char> buffer(room + 1, '#');
            const char* const end = WriteInteger(buffer.data(), value, width);
            EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(end - buffer.data())),
                      FormatInteger(value, width))
                << value << " " << width;
            EXPECT_EQ(buffer[room], '#') << value << " " << width;
        }
    }
}

TEST(FormatFixed, NeverWritesPastTheBuffer)
{
    std::array<char, 16> buffer{};
    buffer.fill('#');
    FormatFixed(-123456.789, std::span<char>(buffer).first(10), 20, 3);
    EXPECT_STREQ(buffer.data(), "         ");  // cut to 9 characters and a terminator
    EXPECT_EQ(buffer[10], '#');

    std::array<char, 36> field{};
    FormatFixed(57.4109, field, 5, 4);
    EXPECT_STREQ(field.data(), "    57.4109");
    FormatFixed(1e300, field, 40, 20);
    EXPECT_STREQ(field.data(), "overflow***************************");
    FormatFixed(1.0, std::span<char>(), 5, 2);  // an empty buffer gets nothing
}

TEST(FormatInteger, WorkedExamples)
{
    struct Case {
        int value;
        int width;
        std::string_view expected;
    };
    const Case cases[] = {
        {42, 3, "  42"},   {0, 3, "   0"},       {-7, 3, "  -7"},      {999, 3, " 999"},
        {1234, 3, "over"}, {28, 4, "   28"},     {123456789, 8, "overflow*"},
        {-999, 3, "-999"}, {1000, 3, "over"},     {1023, 3, "over"},    {-2147483647 - 1, 10, "-2147483648"},
        {5, 0, "o"},       {2147483647, 12, "   2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatInteger(c.value, c.width), c.expected) << c.value << " " << c.width;

    std::array<char, 8> buffer{};
    FormatInteger(42, buffer, 3);
    EXPECT_STREQ(buffer.data(), "  42");

    for (const Case& c : cases) {
        std::string appended = "x";
        AppendInteger(appended, c.value, c.width);
        EXPECT_EQ(appended, "x" + std::string(c.expected)) << c.value << " " << c.width;
    }
}

TEST(FormatHelpers, FillInsertPower)
{
    std::array<char, 8> buffer{};
    FillChars(buffer, ' ', 3);
    EXPECT_STREQ(buffer.data(), "   ");
    FillChars(buffer, '*', 100);
    EXPECT_STREQ(buffer.data(), "*******");

    std::array<char, 10> text{"abc"};
    InsertString(text, "XY", 1);
    EXPECT_STREQ(text.data(), "aXYbc");
    InsertString(text, "-", -4);
    EXPECT_STREQ(text.data(), "-aXYbc");
    InsertString(text, ".", 99);
    EXPECT_STREQ(text.data(), "-aXYbc.");
    InsertString(text, "123456", 0);
    EXPECT_STREQ(text.data(), "123456-aX");  // cut to the buffer

    EXPECT_EQ(Power(10.0, 0), 1.0);
    EXPECT_EQ(Power(10.0, -2), 1.0);
    EXPECT_EQ(Power(10.0, 3), 1000.0);
    EXPECT_EQ(Power(-2.0, 3), -8.0);
    EXPECT_EQ(Power(10.0, 2000000000), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Power(-10.0, 2000000001), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(Power(0.5, 2000000000), 0.0);
}

TEST(DisplayThreshold, IsHalfTheLastShownDecimal)
{
    const double expected[] = {0.5, 0.05, 0.005, 0.0005, 0.00005};
    for (int accuracy = 0; accuracy <= 4; ++accuracy)
        EXPECT_EQ(DisplayThreshold(accuracy), expected[accuracy]) << accuracy;

    // At accuracy 1 the water pattern shows 99.7, 0.1 and 0.2 and hides 0.00006 %.
    const double t = DisplayThreshold(1);
    EXPECT_EQ(FormatFixed(99.7321, 5, 1), "    99.7");
    EXPECT_GT(0.000679, t * 0.01);
    EXPECT_EQ(FormatFixed(0.0679, 5, 1), "     0.1");
    EXPECT_LE(0.00000060, t * 0.01);
}

}  // namespace
}  // namespace molvane
