#pragma once

#include <span>
#include <string>
#include <string_view>

namespace molvane {

// Fixed-width number text for the view and the report.
//
// FormatFixed writes one sign position ("-" or " "), width integer positions
// with the digits right-aligned, the point and `decimals` digits: width +
// decimals + 2 characters. The sign stands right before the first digit. A
// value that does not fit becomes "overflow" followed by stars up to the
// field's length (at most 27 stars), so fields of 8 characters or fewer get
// "overflow" alone. Digits come from a correctly rounded conversion.
//   FormatFixed(12.3456, 5, 2) == "    12.35"
//   FormatFixed(-0.05, 3, 2)   == "  -0.05"
//   FormatFixed(99.73, 5, 0)   == "   100."
//   FormatFixed(1e6, 5, 2)     == "overflow*"
// Negative zero prints as zero; infinities and NaN do not fit any field.
// width and decimals are clamped to 0..kMaxFieldWidth and 0..kMaxDecimals.
std::string FormatFixed(double value, int width, int decimals);

// FormatFixed with 0 decimals, cut to the sign position and width digit
// positions (width + 1 characters, no point). FormatInteger(1234, 3) == "over".
std::string FormatInteger(int value, int width);

// The same appended to text, without a string of their own.
void AppendFixed(std::string& text, double value, int width, int decimals);
void AppendInteger(std::string& text, int value, int width);

// The same written at out, which has room for FieldRoom(width, decimals)
// characters (the field, or the text that says it overflows); each returns
// where its text ends. What a report of thousands of numbers writes them
// with, into a buffer of its own.
std::size_t FieldRoom(int width, int decimals);
char* WriteFixed(char* out, double value, int width, int decimals);
char* WriteInteger(char* out, int value, int width);

inline constexpr int kMaxFieldWidth = 1000;
inline constexpr int kMaxDecimals = 40;

// The same into a caller's buffer, always terminated, never written past its
// end: text that does not fit is cut. A buffer of width + decimals + 3 bytes,
// and at least 36, holds every result.
void FormatFixed(double value, std::span<char> buffer, int width, int decimals);
void FormatInteger(int value, std::span<char> buffer, int width);

// n copies of c and a terminator into buffer (cut to the buffer).
void FillChars(std::span<char> buffer, char c, int n);

// Inserts text into the terminated string in buffer before character n,
// n clamped to 0..length; what does not fit the buffer is dropped.
void InsertString(std::span<char> buffer, std::string_view text, int n);

// x to the power n by repeated multiplication, each product rounded to a
// double; 1.0 for n <= 0.
double Power(double x, int n);

// Half a unit of the last shown decimal, as a percentage: 0.5, 0.05, 0.005,
// ... for accuracy 0, 1, 2, ... An abundance is shown only when it is greater
// than this, a pattern bin (a fraction) only when greater than a hundredth of it.
double DisplayThreshold(int accuracy);

}  // namespace molvane
