#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "element_data/element_table.h"
#include "element_data/file_io.h"
#include "element_data/fixed_text.h"

namespace molvane {

// The built-in isotope list of 91 elements in the isotope list format: one
// line per element, fields separated by tabs, lines ended by CR LF. 3274
// characters long.
std::string BuildBuiltInIsotopeText();

// Bytes of 32 and below and of 128 and above separate the tokens of a line.
constexpr bool IsSeparator(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 32 || byte >= 128;
}

// Reads one line into line, without its line end. A line ends at CR LF, at
// LF alone or at CR alone; the last line of a file may have no line end.
// Characters past the line's capacity are dropped. Returns true when the
// source ended while reading this line (the line may still hold text).
template <std::size_t Capacity>
bool ReadFileLine(ByteSource& source, FixedText<Capacity>& line)
{
    line.Clear();
    for (;;) {
        const int byte = source.NextByte();
        if (byte < 0)
            return true;
        if (byte == '\n')
            return false;
        if (byte == '\r') {
            if (source.PeekByte() == '\n')
                source.NextByte();
            return false;
        }
        line.Append(static_cast<char>(byte));
    }
}

// Reads the next token of line from position on. Separators before it are
// skipped. A token ends at a separator (position is left on it) or after its
// 11th character (position is left on that character, so a run of 13
// characters reads as its first 11 and then its 11th to 13th). Returns true
// when no token was found.
bool ReadToken(std::string_view line, std::size_t& position, Token& token);

// Reads a number the way the isotope list and selection formats do: optional
// leading blanks, an optional sign, decimal digits; anything from the first
// other character on is ignored, and text that does not start like a number
// gives 0. Integers beyond the int range are clamped to it.
int ParseLeadingInteger(std::string_view text);

// The same for a decimal number ("99.985", "0.2%", "1e-3"). Text that does
// not start like a number, or whose value is not a finite double, gives 0.
double ParseLeadingDecimal(std::string_view text);

}  // namespace molvane
