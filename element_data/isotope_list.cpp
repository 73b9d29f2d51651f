#include "element_data/isotope_list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>

namespace molvane {

namespace {

struct BuiltInElement {
    int atomicNumber;
    std::string_view symbol;
    std::string_view isotopes;  // mass number and abundance in percent, pair after pair
};

// Natural abundances in percent, in the order the list has always given them.
constexpr std::array<BuiltInElement, 91> kBuiltInElements{{
    {1, "H", "1 99.985 2 0.015"},
    {2, "He", "4 100"},
    {3, "Li", "7 92.5 6 7.5"},
    {4, "Be", "9 100"},
    {5, "B", "11 80.1 10 19.9"},
    {6, "C", "12 98.9 13 1.1"},
    {7, "N", "14 99.634 15 0.366"},
    {8, "O", "16 99.762 17 0.038 18 0.2"},
    {9, "F", "19 100"},
    {10, "Ne", "20 90.48 22 9.25 21 0.27"},
    {11, "Na", "23 100"},
    {12, "Mg", "24 78.99 26 11.01 25 10.00"},
    {13, "Al", "27 100"},
    {14, "Si", "28 92.23 29 4.67 30 3.1"},
    {15, "P", "31 100"},
    {16, "S", "32 95.02 34 4.21 33 0.75 36 0.02"},
    {17, "Cl", "35 75.77 37 24.23"},
    {18, "Ar", "40 99.6 36 0.337 38 0.063"},
    {19, "K", "39 93.2581 40 0.0117 41 6.7302"},
    {20, "Ca", "40 96.941 42 0.647 43 0.135 44 2.086 46 0.004 48 0.187"},
    {21, "Sc", "45 100"},
    {22, "Ti", "46 8.00 47 7.30 48 73.8 49 5.50 50 5.4"},
    {23, "V", "51 99.750 50 0.250"},
    {24, "Cr", "52 83.789 53 9.501 50 4.345 54 2.365"},
    {25, "Mn", "55 100"},
    {26, "Fe", "56 91.72 54 5.8 57 2.2 58 0.28"},
    {27, "Co", "59 100"},
    {28, "Ni", "58 68.077 60 26.223 62 3.634 61 1.14 64 0.926"},
    {29, "Cu", "63 69.17 65 30.83"},
    {30, "Zn", "64 48.6 66 27.9 68 18.8 67 4.1 70 0.6"},
    {31, "Ga", "69 60.108 71 39.892"},
    {32, "Ge", "74 35.94 72 27.66 70 21.23 73 7.73 76 7.44"},
    {33, "As", "75 100"},
    {34, "Se", "80 49.61 78 23.78 76 9.36 82 8.73 77 7.63 74 0.89"},
    {35, "Br", "79 50.69 81 49.31"},
    {36, "Kr", "84 56.987 86 17.279 82 11.593 83 11.50 80 2.286 78 0.355"},
    {37, "Rb", "85 72.17 87 27.83"},
    {38, "Sr", "88 82.58 86 9.86 87 7.0 84 0.56"},
    {39, "Y", "89 100"},
    {40, "Zr", "90 51.45 94 17.38 92 17.15 91 11.22 96 2.8"},
    {41, "Nb", "93 100"},
    {42, "Mo", "98 24.19 96 16.68 95 15.90 92 14.77 100 9.67 97 9.56 94 9.230"},
    {44, "Ru", "102 31.55 104 18.62 101 17.06 99 12.76 100 12.60 96 5.54 98 1.87"},
    {45, "Rh", "103 100"},
    {46, "Pd", "106 27.33 108 26.46 105 22.33 110 11.72 104 11.14 102 1.02"},
    {47, "Ag", "107 51.839 109 48.161"},
    {48, "Cd", "114 28.73 112 24.13 111 12.80 110 12.49 113 12.22 116 7.49 106 1.25 108 0.89"},
    {49, "In", "115 95.71 113 4.29"},
    {50, "Sn", "120 32.58 118 24.22 116 14.54 119 8.59 117 7.68 124 5.79 122 4.63 112 0.97 114 0.66 115 0.34"},
    {51, "Sb", "121 57.21 123 42.79"},
    {52, "Te", "130 34.08 128 31.74 126 18.84 125 7.07 124 4.74 122 2.55 123 0.890 120 0.09"},
    {53, "I", "127 100"},
    {54, "Xe", "132 26.9 129 26.4 131 21.2 134 10.4 136 8.9 130 4.1 128 1.91 124 0.1 126 0.09"},
    {55, "Cs", "133 100"},
    {56, "Ba", "130 0.106 132 0.101 134 2.417 135 6.592 136 7.854 137 11.232 138 71.698"},
    {57, "La", "138 0.089 139 99.911"},
    {58, "Ce", "136 0.185 138 0.251 140 88.45 142 11.114"},
    {59, "Pr", "141 100"},
    {60, "Nd", "142 27.1 143 12.2 144 23.8 145 8.3 146 17.2 148 5.8 150 5.6"},
    {61, "Pm", "145 100"},
    {62, "Sm", "144 3.1 147 15.0 148 11.3 149 13.8 150 7.4 152 26.7 154 22.7"},
    {63, "Eu", "151 47.8 153 52.2"},
    {64, "Gd", "152 0.2 154 2.18 155 14.8 156 20.47 157 15.65 158 24.84 160 21.86"},
    {65, "Tb", "159 100"},
    {66, "Dy", "156 0.056 158 0.095 160 2.329 161 18.889 162 25.475 163 24.896 164 28.26"},
    {67, "Ho", "165 100"},
    {68, "Er", "162 0.139 164 1.601 166 33.503 167 22.869 168 26.978 170 14.91"},
    {69, "Tm", "169 100"},
    {70, "Yb", "168 0.13 170 3.04 171 14.28 172 21.83 173 16.13 174 31.83 176 12.76"},
    {71, "Lu", "175 97.41 176 2.59"},
    {72, "Hf", "174 0.2 176 5.2 177 18.6 178 27.1 179 13.7 180 35.2"},
    {73, "Ta", "181 100"},
    {74, "W", "180 0.12 182 26.3 183 14.28 184 30.7 186 28.6"},
    {75, "Re", "185 37.07 187 62.93"},
    {76, "Os", "184 0.02 186 1.58 187 1.6 188 13.3 189 16.1 190 26.4 192 41.0"},
    {77, "Ir", "191 37.3 193 62.7"},
    {78, "Pt", "190 0.014 192 0.782 194 32.967 195 33.832 196 25.242 198 7.163"},
    {79, "Au", "197 100"},
    {80, "Hg", "196 0.15 198 9.97 199 16.87 200 23.10 201 13.18 202 29.86 204 6.87"},
    {81, "Tl", "203 29.5 205 70.5"},
    {82, "Pb", "204 1.4 206 24.1 207 22.1 208 52.4"},
    {83, "Bi", "209 100"},
    {84, "Po", "209 100"},
    {88, "Ra", "226 100"},
    {89, "Ac", "227 100"},
    {90, "Th", "232 100"},
    {92, "U", "234 0.0054 235 0.7204 238 99.2742"},
    {93, "Np", "237 100"},
    {94, "Pu", "244 100"},
    {95, "Am", "241 100"},
    {96, "Cm", "247 100"},
}};

}  // namespace

std::string BuildBuiltInIsotopeText()
{
    // The layout lines the columns up in a tab-stopped editor: one-digit
    // atomic numbers get a second tab, symbols are padded to three places.
    std::string text;
    text.reserve(4096);
    for (const BuiltInElement& element : kBuiltInElements) {
        text += std::to_string(element.atomicNumber);
        text += element.atomicNumber < 10 ? "\t\t" : "\t";
        text += element.symbol;
        if (element.symbol.size() == 1)
            text += ' ';
        if (element.symbol == "O")
            text += ' ';
        text += '\t';
        for (char c : element.isotopes)
            text += c == ' ' ? '\t' : c;
        text += "\r\n";
    }
    return text;
}

bool ReadToken(std::string_view line, std::size_t& position, Token& token)
{
    token.Clear();
    while (position < line.size()) {
        const char c = line[position];
        if (IsSeparator(c)) {
            if (!token.Empty())
                break;
            ++position;
            continue;
        }
        token.Append(c);
        if (token.Full())
            break;  // the next token starts again at this character
        ++position;
    }
    return token.Empty();
}

namespace {

std::string_view SkipBlanks(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\v' ||
                               text[i] == '\f' || text[i] == '\r'))
        ++i;
    return text.substr(i);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

int ParseLeadingInteger(std::string_view text)
{
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    long long value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            break;
        // Saturate rather than overflow; anything this large is clamped anyway.
        value = std::min<long long>(value * 10 + (c - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

double ParseLeadingDecimal(std::string_view text)
{
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Only digits and a point may start the number: no "inf", "nan" or hex.
    if (text.empty() || !(IsDigit(text[0]) || (text[0] == '.' && text.size() > 1 && IsDigit(text[1]))))
        return 0.0;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                              std::chars_format::general);
    if (error != std::errc{} || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

namespace {

// Reads one line of an isotope list into an element record: atomic number,
// symbol, then up to 20 pairs of mass number and abundance. A lone mass
// number at the end is kept with abundance 0 and not counted. Returns the
// number of pairs read.
int ParseElementLine(std::string_view line, ElementRecord& element)
{
    std::size_t position = 0;
    Token token;
    ReadToken(line, position, token);
    element.atomicNumber = ParseLeadingInteger(token.View());

    ReadToken(line, position, token);
    element.symbol.Assign(token.View());
    if (element.symbol.Length() == 1)
        element.symbol.Append(' ');

    int pairs = 0;
    while (pairs < kIsotopeCapacity) {
        IsotopeEntry& entry = element.isotopes[static_cast<std::size_t>(pairs)];
        if (ReadToken(line, position, token))
            break;
        entry.massNumber = ParseLeadingInteger(token.View());
        if (ReadToken(line, position, token))
            break;
        entry.abundance = ParseLeadingDecimal(token.View());
        ++pairs;
    }
    element.selected = true;
    return pairs;
}

bool HasToken(std::string_view line)
{
    return std::any_of(line.begin(), line.end(), [](char c) { return !IsSeparator(c); });
}

}  // namespace

bool ElementTable::ReadBuiltInLine(IsotopeLine& line)
{
    TextSource source(builtInText, builtInReadPosition);
    const bool end = ReadFileLine(source, line);
    builtInReadPosition = source.Position();
    return end;
}

bool ElementTable::LoadIsotopeList(const std::string& path)
{
    if (path.empty()) {
        LoadIsotopeLines(nullptr, path);
        return true;
    }
    FileReader file(path);
    if (!file.IsOpen()) {
        messages_.ShowMessage(path + " not found.");
        return false;
    }
    return LoadIsotopeList(file, path);
}

bool ElementTable::LoadIsotopeList(ByteSource& source, const std::string& path)
{
    // Read whole first, so that a file over the limit leaves the table alone.
    std::string bytes;
    if (!ReadAtMost(source, kMaxIsotopeListBytes, bytes)) {
        messages_.ShowMessage(path + " is larger than 16 MiB, too large for an isotope list.");
        return false;
    }
    TextSource text(bytes);
    LoadIsotopeLines(&text, path);
    return true;
}

void ElementTable::LoadIsotopeLines(ByteSource* source, const std::string& path)
{
    elementCount = 1;
    maxIsotopeCount = 0;
    isotopeListPath = path;
    ClearSlots();
    selectionGiven = false;  // every element loaded is selected: the default again
    builtInReadPosition = 0;

    bool tooManyElements = false;
    IsotopeLine line;
    for (;;) {
        const bool end = source ? ReadFileLine(*source, line) : ReadBuiltInLine(line);
        if (HasToken(line.View())) {
            if (elementCount >= kSlotCount) {
                tooManyElements = true;
                break;
            }
            const int pairs = ParseElementLine(line.View(), Slot(elementCount));
            maxIsotopeCount = std::max(maxIsotopeCount, pairs);
            ++elementCount;
        }
        if (end)
            break;
    }
    SortTable();

    if (tooManyElements) {
        messages_.ShowMessage(path + " holds more than " + std::to_string(kMaxElements) +
                              " elements.\nOnly the first " + std::to_string(kMaxElements) + " were loaded.");
    }
}

}  // namespace molvane
