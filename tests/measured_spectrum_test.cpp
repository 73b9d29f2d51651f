/*
 * Checks the reading of mass and intensity text into a MeasuredSpectrum, whose masses are
 * whole-numbered bins, each with a reported flag and a value. Parse bundles each result with a
 * fresh spectrum. Points lists the reported bins and fails on any unreported bin that holds a
 * value, and ExpectSame compares every field. The cases cover separators, decimal commas, rounding
 * to bins, header and comment lines, analog traces reduced to peak tops, and error messages that
 * name and quote the line. They also check that a failed read leaves the spectrum as it was, for
 * text, for files and for AddPoint.
 */
#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/measured_spectrum.h"
#include "element_data/element_table.h"
#include "synthetic_scan.h"
#include "test_support.h"

namespace molvane {
namespace {

namespace fs = std::filesystem;
using testing::ColumnsText;
using testing::Formula;
using testing::SyntheticScan;
using testing::TemporaryFolder;
using testing::WriteBytes;

// Holds both the result and the spectrum, so each parse starts from a default spectrum.
struct Reading {
    SpectrumReadResult result;
    MeasuredSpectrum spectrum;
};

Reading Parse(std::string_view text)
{
    Reading reading;
    reading.result = ParseMeasuredSpectrum(text, reading.spectrum);
    return reading;
}

// The masses that were reported, with their intensities, in order.
std::vector<std::pair<int, double>> Points(const MeasuredSpectrum& spectrum)
{
    std::vector<std::pair<int, double>> points;
    // The walk covers every bin, so a value stored in a bin not marked reported fails here even
    // when the listed points look right.
    for (int mass = 0; mass < kPatternBins; ++mass) {
        if (spectrum.Reported(mass))
            points.emplace_back(mass, spectrum.At(mass));
        else
            EXPECT_EQ(spectrum.At(mass), 0.0) << "mass " << mass << " has a value but was not reported";
    }
    return points;
}

void ExpectSame(const MeasuredSpectrum& actual, const MeasuredSpectrum& expected)
{
    // Compares every field, not only the points, for the tests where a round trip must be exact or
    // a failure must leave nothing changed.
    EXPECT_EQ(actual.intensity, expected.intensity);
    EXPECT_EQ(actual.reported, expected.reported);
    EXPECT_EQ(actual.pointCount, expected.pointCount);
    EXPECT_EQ(actual.outOfRangeCount, expected.outOfRangeCount);
    EXPECT_EQ(actual.smallestReported, expected.smallestReported);
    EXPECT_EQ(actual.format, expected.format);
    EXPECT_EQ(actual.unit, expected.unit);
    EXPECT_EQ(actual.scanCount, expected.scanCount);
    EXPECT_EQ(actual.scanIndex, expected.scanIndex);
}

using PointList = std::vector<std::pair<int, double>>;

TEST(MeasuredSpectrumParse, ReadsEverySeparatorStyle)
{
    struct Case {
        const char* name;
        std::string_view text;
    };
    const Case cases[] = {
        {"comma", "28,1.5e-9\n32,4E-10\n"},
        {"comma with blanks", " 28 ,  1.5e-9 \n32 , 4E-10\n"},
        {"semicolon, decimal comma", "28,0;1,5e-9\n32,0;4,0E-10\n"},
        {"semicolon, decimal point", "28.0; 1.5e-9\n32.0; 4e-10\n"},
        {"tab, decimal comma", "28,0\t1,5e-9\n32,0\t4,0E-10\n"},
        {"tab, decimal point", "\t28.0\t1.5e-9\t\n32\t4e-10\n"},
        {"blank runs", "28    1.5e-9\n   32 4e-10   \n"},
        {"quoted comma fields", "\"28.0\",\"1.5e-9\"\n\"32\", \" 4e-10 \"\n"},
        {"quoted decimal comma", "\"28,0\";\"1,5e-9\"\n\"32,0\";\"4,0e-10\"\n"},
        {"an empty field after the intensity", "28,1.5e-9,\n32;4,0e-10; \n"},
        {"leading plus", "+28;+1,5e-9\n+32 +4e-10\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = Parse(c.text);
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        // Each style gives the same two points. A decimal comma such as "1,5e-9" reads as 1.5e-9
        // when the fields are split by semicolons or tabs, and a trailing empty field is accepted.
        EXPECT_EQ(Points(reading.spectrum), (PointList{{28, 1.5e-9}, {32, 4e-10}}));
        EXPECT_EQ(reading.spectrum.pointCount, 2);
        EXPECT_EQ(reading.spectrum.outOfRangeCount, 0);
    }
}

// A file of a few masses repeated over a million lines is merged while it
// is read, and reads as if every line had been kept: the largest value of
// each mass, every line counted.
TEST(MeasuredSpectrumParse, ManyLinesAtFewMassesReadAsEveryLineKept)
{
    // The header line at the top is skipped and not counted.
    std::string text = "mass intensity\n";
    std::array<double, 10> largest{};
    const int lines = 1300000;
    for (int i = 0; i < lines; ++i) {
        const int mass = i % 10;
        // i * 7919 passes the int range near i = 271000, hence the long long. The mod and minus
        // give values from -5 to 994.
        const int value = static_cast<int>((static_cast<long long>(i) * 7919) % 1000) - 5;  // some negative
        // The largest values start at zero, so a mass whose values were all negative would expect
        // 0, which agrees with negatives reading as zero.
        largest[static_cast<std::size_t>(mass)] = std::max(largest[static_cast<std::size_t>(mass)], double(value));
        text += std::to_string(mass) + ' ' + std::to_string(value) + '\n';
    }
    text += "700 2\n";  // out of range: counted as such, never merged
    const Reading reading = Parse(text);
    ASSERT_TRUE(reading.result.ok) << reading.result.message;
    // pointCount counts every data line, including the out-of-range one, so it is lines + 1 even
    // though ten bins hold all the values.
    EXPECT_EQ(reading.spectrum.pointCount, lines + 1);
    EXPECT_EQ(reading.spectrum.outOfRangeCount, 1);
    for (int mass = 0; mass < 10; ++mass)
        EXPECT_EQ(reading.spectrum.At(mass), largest[static_cast<std::size_t>(mass)]) << mass;
}

TEST(MeasuredSpectrumParse, ReadsNumbersStrictlyAndRoundsMasses)
{
    // Each mass text with the bin it lands in; -1 for masses left out.
    struct Case {
        std::string_view mass;
        int bin;
    };
    // Masses round half up: 27.5 goes to 28 and 28.5 to 29, and 499.5 rounds to 500, past the last
    // bin 499. Forms such as "28.", ".5", "0028", "-0" and "2.8E1" are all accepted.
    const Case cases[] = {
        {"28", 28},    {"27.6", 28},   {"28.49", 28},  {"27.5", 28},      {"28.5", 29},
        {"0", 0},      {"0.4", 0},     {"-0", 0},      {"-0.0", 0},       {"2.8E1", 28},
        {"28.", 28},   {".5", 1},      {"0028", 28},   {"499.49", 499},   {"499.5", -1},
        {"500", -1},   {"1e300", -1},  {"1.7976931348623157e308", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        // The second line "3;1" keeps one usable point when the first mass is out of range, so the
        // parse still succeeds and the skipped mass shows up in outOfRangeCount.
        const Reading reading = Parse(std::string(c.mass) + ";2,5E-9\n3;1\n");
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        EXPECT_EQ(reading.spectrum.pointCount, 2);
        if (c.bin < 0) {
            EXPECT_EQ(reading.spectrum.outOfRangeCount, 1);
            EXPECT_EQ(Points(reading.spectrum), (PointList{{3, 1.0}}));
        } else {
            EXPECT_EQ(reading.spectrum.outOfRangeCount, 0);
            EXPECT_EQ(reading.spectrum.At(c.bin), 2.5e-9);
            EXPECT_TRUE(reading.spectrum.Reported(c.bin));
        }
    }

    struct Intensity {
        std::string_view text;
        double value;
    };
    // A negative intensity reads as 0. The subnormal 4.9e-324 is kept as a value, whereas 1e-400
    // fails among the error cases below.
    const Intensity intensities[] = {
        {"1.2E-9", 1.2e-9}, {"3e-7", 3e-7}, {"28", 28.0},        {"+5", 5.0},
        {"-1e-12", 0.0},    {"0", 0.0},     {"4.9e-324", 4.9e-324}, {"1,25e-9", 1.25e-9},
    };
    for (const Intensity& i : intensities) {
        SCOPED_TRACE(i.text);
        // This text has no line end at all, so the last line needs none.
        const Reading reading = Parse("10;" + std::string(i.text));
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        EXPECT_EQ(reading.spectrum.At(10), i.value);
    }
}

TEST(MeasuredSpectrumParse, LineEndsCommentsBlankLinesAndByteOrderMark)
{
    // The same three points, and the same line numbers, however the lines end.
    struct Case {
        std::string name;
        std::string text;
        std::string broken;  // the text with an unreadable eighth line
    };
    // The blank, whitespace-only and indented "# 29 5" lines must add no point, and mass 29 in
    // particular must stay unreported. Every one of them still counts toward line numbers.
    const std::string lines[] = {"Mass Intensity", "28 1e-9", "", " \t ", "  # 29 5", "32 2e-10", "44 3e-11"};
    std::vector<Case> cases;
    for (const auto& [name, end] : {std::pair{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}}) {
        std::string text;
        for (const std::string& line : lines)
            text += line + end;
        cases.push_back({name, text, text + "x" + end});
        const std::string unended = text.substr(0, text.size() - std::string_view(end).size());
        cases.push_back({name + std::string(", no last line end"), unended, unended + end + "x"});
        // A byte order mark before the header shifts no line number.
        cases.push_back({name + std::string(", byte order mark"), "\xEF\xBB\xBF" + text, "\xEF\xBB\xBF" + text + "x"});
    }
    const std::string mixed = "Mass Intensity\r\n28 1e-9\n\r \t \r\n  # 29 5\r32 2e-10\n44 3e-11";
    cases.push_back({"mixed", mixed, mixed + "\r\nx"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = Parse(c.text);
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        EXPECT_EQ(Points(reading.spectrum), (PointList{{28, 1e-9}, {32, 2e-10}, {44, 3e-11}}));
        EXPECT_EQ(reading.spectrum.pointCount, 3);

        const Reading broken = Parse(c.broken);
        EXPECT_EQ(broken.result.line, 8);
        EXPECT_EQ(broken.result.message, "Line 8 could not be read: \"x\". The mass \"x\" is not a number.");
    }
}

TEST(MeasuredSpectrumParse, SkipsHeaderLinesOfRealExports)
{
    struct Case {
        const char* name;
        std::string_view text;
        PointList points;
        std::string_view unit;  // from the brackets of the intensity column's header
    };
    // The unit comes only from the brackets of the intensity header, "[A]" or "[mbar]". A metadata
    // line such as "Units: Torr" sets none, and lines before the table header are skipped.
    const Case cases[] = {
        {"ion current, comma separated",
         "Mass [amu],Ion Current [A]\r\n28.00,1.234E-09\r\n32.00,2.801E-10\r\n40.00,1.15E-11\r\n",
         {{28, 1.234e-9}, {32, 2.801e-10}, {40, 1.15e-11}},
         "A"},
        {"partial pressure, semicolons and decimal commas",
         "\xEF\xBB\xBF\"Masse\";\"Partialdruck [mbar]\"\n28,0;1,2E-07\n18,0;3,4E-08\n",
         {{18, 3.4e-8}, {28, 1.2e-7}},
         "mbar"},
        {"several metadata lines before a tab table",
         "Scan started 2024-05-01 10:15:02\nDetector: Faraday\nUnits: Torr\n\nmass\tpressure\n"
         "1\t2.0E-10\n2\t5.5E-09\n",
         {{1, 2e-10}, {2, 5.5e-9}},
         ""},
        {"blank separated with a comment block", "# exported scan\n# channel 1\nAMU  Current\n  4   6.0e-12\n",
         {{4, 6e-12}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = Parse(c.text);
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        EXPECT_EQ(Points(reading.spectrum), c.points);
        EXPECT_EQ(reading.spectrum.pointCount, static_cast<int>(c.points.size()));
        EXPECT_EQ(reading.spectrum.unit, c.unit);
        EXPECT_EQ(reading.spectrum.format, "columns");
    }
}

TEST(MeasuredSpectrumParse, AnalogScanKeepsTheTopOfEachPeak)
{
    // Ten points per mass unit; the peak tops sit at 28.0 and 32.1, with
    // noise below zero around mass 30.
    std::string scan = "Mass,Current\n";
    int lines = 0;
    // tenth runs from 270 to 335: masses 27.0 to 33.5 in steps of 0.1, 66 lines. The baseline
    // starts at -2e-13 and has a small sawtooth on top.
    for (int tenth = 270; tenth <= 335; ++tenth) {
        const double mass = tenth / 10.0;
        double current = -2e-13 + 1e-15 * (tenth % 7);
        current += 1e-9 * std::exp(-std::pow((mass - 28.0) / 0.2, 2)) + 3e-10 * std::exp(-std::pow((mass - 32.1) / 0.2, 2));
        char line[64];
        std::snprintf(line, sizeof line, "%.1f,%.6e\n", mass, current);
        scan += line;
        ++lines;
    }
    const Reading reading = Parse(scan);
    ASSERT_TRUE(reading.result.ok) << reading.result.message;
    const MeasuredSpectrum& spectrum = reading.spectrum;
    // Every line of the trace is counted, though only the bins from 27 to 33 get values.
    EXPECT_EQ(spectrum.pointCount, lines);
    for (int mass = 27; mass <= 33; ++mass)
        EXPECT_TRUE(spectrum.Reported(mass)) << mass;
    EXPECT_FALSE(spectrum.Reported(26));
    EXPECT_FALSE(spectrum.Reported(34));  // the trace stops at 33.5
    EXPECT_NEAR(spectrum.At(28), 1e-9, 1e-12);
    EXPECT_NEAR(spectrum.At(32), 3e-10, 1e-12);
    EXPECT_EQ(spectrum.At(30), 0.0);  // noise below zero reads as nothing

    // Which value each mass takes: 27.6 and 28.5 are apexes, but neither
    // within 0.3 of 28 or 29, which take the trace between their neighbours.
    const Reading exact = Parse("27.5;1\n27.6;3\n28.4;2\n28.5;9\n29.4;4\n30.2;-5e-13\n29.6;-1e-13\n30.4;-3e-13\n");
    ASSERT_TRUE(exact.result.ok) << exact.result.message;
    const PointList points = Points(exact.spectrum);
    ASSERT_EQ(points.size(), 3u);
    // Mass 28 has no apex within 0.3, so it takes the trace between 27.6 (3) and 28.4 (2) at 28.0:
    // 3 + (2 - 3) * 0.4 / 0.8 = 2.5.
    EXPECT_EQ(points[0], (std::pair<int, double>{28, 2.5}));
    EXPECT_EQ(points[1].first, 29);
    // Mass 29 lies between 28.5 (9) and 29.4 (4): 9 + (4 - 9) * 0.5 / 0.9, about 6.22.
    EXPECT_NEAR(points[1].second, 9.0 - 5.0 * 0.5 / 0.9, 1e-12);
    // Mass 30 lies between 29.6 and 30.2. Both values are negative, so the result is 0, yet the
    // bin is still reported. The points are taken in mass order even though 30.2 comes before 29.6
    // in the text.
    EXPECT_EQ(points[2], (std::pair<int, double>{30, 0.0}));
    // All eight lines count, though they fill only three bins.
    EXPECT_EQ(exact.spectrum.pointCount, 8);
}

// A scan written as two columns, each number in its shortest form that reads
// back to the same value, reads back field for field: with a unit named in
// the header or none, a doubly charged ion's half masses and noise.
TEST(MeasuredSpectrumParse, ReadsBackAScanWrittenAsColumns)
{
    RecordingMessageSink messages;
    const ElementTable table(messages);
    for (const std::string unit : {"A", "Torr", ""}) {
        SCOPED_TRACE(unit);
        const MeasuredSpectrum scan = SyntheticScan(1, 100)
                                          .AddIon(table, Formula(table, "N2"), 1e-8)
                                          .AddIonAtHeight(table, Formula(table, "Ar"), 3e-10, 2)
                                          .AddNoise(1e-14)
                                          .Unit(unit)
                                          .Spectrum();
        // The scan is written out as two-column text and read back. Every field must match,
        // including the unit, which the text can only carry through its header.
        const Reading reading = Parse(ColumnsText(scan));
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        ExpectSame(reading.spectrum, scan);
    }
}

TEST(MeasuredSpectrumParse, CountsOutOfRangeMassesAndFindsTheSmallestReported)
{
    struct Case {
        const char* name;
        std::string_view text;
        double smallest;
        int outOfRange;
    };
    // smallestReported is the smallest positive value among the bins, each bin holding its largest
    // value, and 0 when none is positive. For mass 5, 1e-15 loses to 2e-9, so the result is 2e-9.
    // The masses 500, 750.2 and 1e300 are left out and counted, 3 in all.
    const Case cases[] = {
        {"positive values", "1 5e-9\n2 3e-11\n3 7e-10\n", 3e-11, 0},
        {"zeros and negatives do not count", "1 0\n2 -4e-12\n3 2e-10\n4 1e-9\n", 2e-10, 0},
        {"nothing positive", "1 0\n2 -1e-12\n", 0.0, 0},
        {"the maximum per mass decides", "5 1e-15\n5 2e-9\n6 4e-9\n", 2e-9, 0},
        {"masses from 500 up do not count", "499 1e-9\n500 1e-15\n750.2 1e-16\n1e300 1e-17\n", 1e-9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = Parse(c.text);
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        EXPECT_EQ(reading.spectrum.smallestReported, c.smallest);
        EXPECT_EQ(reading.spectrum.outOfRangeCount, c.outOfRange);
    }
}

TEST(MeasuredSpectrumParse, NamesTheLineThatCannotBeRead)
{
    struct Case {
        std::string_view text;
        int line;
        std::string_view message;
    };
    const Case cases[] = {
        {"Masse;Strom\n\n# Kanal 1\n27,0;1,0\n28,0;2,0\n\n28.0;abc\n", 7,
         "Line 7 could not be read: \"28.0;abc\". The intensity \"abc\" is not a number."},
        {"Mass, Intensity\n1, 1e-9\n  -2, 1e-9  \n", 3, "Line 3 could not be read: \"-2, 1e-9\". The mass -2 is negative."},
        {"Mass,Intensity\n28\n", 2, "Line 2 could not be read: \"28\". There is no intensity after the mass."},
        {"28;\n", 1, "Line 1 could not be read: \"28;\". There is no intensity after the mass."},
        {"28 \"\"\n", 1, "Line 1 could not be read: \"28 \"\"\". There is no intensity after the mass."},
        {"500 points\n1 2\n", 1, "Line 1 could not be read: \"500 points\". The intensity \"points\" is not a number."},
        {"1 2\n2 3\nScan 2\n", 3, "Line 3 could not be read: \"Scan 2\". The mass \"Scan\" is not a number."},
        {"1 2\n12abc 3\n", 2, "Line 2 could not be read: \"12abc 3\". The mass \"12abc\" is not a number."},
        {"1 2\n0x1C 3\n", 2, "Line 2 could not be read: \"0x1C 3\". The mass \"0x1C\" is not a number."},
        {"1 2\n+-3 3\n", 2, "Line 2 could not be read: \"+-3 3\". The mass \"+-3\" is not a number."},
        {"1;2\n;3\n", 2, "Line 2 could not be read: \";3\". The line does not start with a mass."},
        {"1;2\n1,2,3;4\n", 2, "Line 2 could not be read: \"1,2,3;4\". The mass \"1,2,3\" is not a number."},
        {"nan 1\n", 1, "Line 1 could not be read: \"nan 1\". The mass \"nan\" is not a finite number."},
        {"1 2\n-inf 1\n", 2, "Line 2 could not be read: \"-inf 1\". The mass \"-inf\" is not a finite number."},
        {"1e400 1\n", 1, "Line 1 could not be read: \"1e400 1\". The mass \"1e400\" is too large or too small to be read."},
        {"28 inf\n", 1, "Line 1 could not be read: \"28 inf\". The intensity \"inf\" is not a finite number."},
        {"28 NaN\n", 1, "Line 1 could not be read: \"28 NaN\". The intensity \"NaN\" is not a finite number."},
        {"28 1e-400\n", 1,
         "Line 1 could not be read: \"28 1e-400\". The intensity \"1e-400\" is too large or too small to be read."},
        {"28,1.5e-9\n29,1x\n", 2, "Line 2 could not be read: \"29,1x\". The intensity \"1x\" is not a number."},
        // More fields than a mass and an intensity: decimal commas in a comma
        // separated line, or columns the reader cannot place.
        {"28,0,5,5e-9\n", 1,
         "Line 1 could not be read: \"28,0,5,5e-9\". The line holds more than a mass and an intensity."},
        {"28,1.5e-9\n32;4,0e-10;x;y\n", 2,
         "Line 2 could not be read: \"32;4,0e-10;x;y\". The line holds more than a mass and an intensity."},
        {"Mass Intensity\n28 1.5e-9 3\n", 2,
         "Line 2 could not be read: \"28 1.5e-9 3\". The line holds more than a mass and an intensity."},
        {"600 1\n-1 1\n", 2, "Line 2 could not be read: \"-1 1\". The mass -1 is negative."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Reading reading = Parse(c.text);
        EXPECT_FALSE(reading.result.ok);
        // line names the failing line by its number counted from 1, the same number the message
        // states.
        EXPECT_EQ(reading.result.line, c.line);
        EXPECT_EQ(reading.result.message, c.message);
    }
}

TEST(MeasuredSpectrumParse, QuotesLinesShortAndPrintable)
{
    const std::string longLine = "28 " + std::string(80, '7') + "x";
    // The 84-character line is quoted as its first 60 characters, "28 " and 57 sevens, then "...".
    // The failing field is cut to 30 characters and "...".
    const Reading tooLong = Parse(longLine);
    EXPECT_EQ(tooLong.result.message,
              "Line 1 could not be read: \"28 " + std::string(57, '7') + "...\". The intensity \"" +
                  std::string(30, '7') + "...\" is not a number.");

    // Control bytes and broken UTF-8 would garble a terminal; real text stays.
    const Reading odd = Parse("1 1\n2\x01 \xC2\xB5g\xC2\x85\xFF\xE2\x82\n");
    EXPECT_EQ(odd.result.line, 2);
    EXPECT_EQ(odd.result.message, "Line 2 could not be read: \"2? \xC2\xB5g????\". The mass \"2?\" is not a number.");
    // A text that ends inside a byte sequence, with no line end, has that byte shown as "?" too.
    const Reading cut = Parse("1 1\n2 3\xC2");
    EXPECT_EQ(cut.result.message, "Line 2 could not be read: \"2 3?\". The intensity \"3?\" is not a number.");
}

TEST(MeasuredSpectrumParse, FailsWithoutAnyUsablePoint)
{
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // None of these fails on a particular line, so line stays 0. A file whose every mass is out of
    // range gets its own message.
    const Case cases[] = {
        {"", "No mass and intensity pairs were found."},
        {"\xEF\xBB\xBF", "No mass and intensity pairs were found."},
        {"\n\r\n \t\n", "No mass and intensity pairs were found."},
        {"# nothing measured\n", "No mass and intensity pairs were found."},
        {"Mass [amu],Ion Current [A]\n", "No mass and intensity pairs were found."},
        {"500 1e-9\n612.3 2e-9\n", "No mass from 0 to 499 was found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Reading reading = Parse(c.text);
        EXPECT_FALSE(reading.result.ok);
        EXPECT_EQ(reading.result.line, 0);
        EXPECT_EQ(reading.result.message, c.message);
    }
}

TEST(MeasuredSpectrumParse, FailureLeavesTheSpectrumAsItWas)
{
    MeasuredSpectrum spectrum;
    // The starting spectrum holds a negative value, which reads as 0, and an out-of-range mass, so
    // those fields must survive the failed reads as well.
    ASSERT_TRUE(ParseMeasuredSpectrum("2 5e-9\n18 -1e-12\n600 1\n", spectrum).ok);
    const MeasuredSpectrum before = spectrum;

    // Two of these texts fail only after valid lines, so none of their points may reach the
    // spectrum unless the whole text reads.
    for (const std::string_view text : {"28 1e-9\n32 2e-10\n44 oops\n", "", "900 1\n", "28 1e-9\n-5 1\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseMeasuredSpectrum(text, spectrum).ok);
        ExpectSame(spectrum, before);
    }

    // A success replaces everything, leaving nothing of the old spectrum.
    ASSERT_TRUE(ParseMeasuredSpectrum("40 3e-11\n", spectrum).ok);
    EXPECT_EQ(Points(spectrum), (PointList{{40, 3e-11}}));
    EXPECT_EQ(spectrum.pointCount, 1);
    EXPECT_EQ(spectrum.outOfRangeCount, 0);
    EXPECT_EQ(spectrum.smallestReported, 3e-11);
}

TEST(MeasuredSpectrumFile, ReadsAFileAndReportsItsLines)
{
    TemporaryFolder folder;
    const std::string path = folder / "scan.csv";
    // A byte order mark, CR LF ends, decimal commas and no final line end, all in one file.
    WriteBytes(path, "\xEF\xBB\xBFMasse;Partialdruck [mbar]\r\n28,0;1,2E-07\r\n32,0;3,1E-08");
    MeasuredSpectrum spectrum;
    const SpectrumReadResult result = ReadMeasuredSpectrumFile(path, spectrum);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(Points(spectrum), (PointList{{28, 1.2e-7}, {32, 3.1e-8}}));

    WriteBytes(path, "Masse;Partialdruck [mbar]\r\n28,0;1,2E-07\r\n32,0;n/a\r\n");
    const SpectrumReadResult broken = ReadMeasuredSpectrumFile(path, spectrum);
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(broken.line, 3);
    EXPECT_EQ(broken.message, "Line 3 could not be read: \"32,0;n/a\". The intensity \"n/a\" is not a number.");
    // The failed read leaves the points of the previous successful read.
    EXPECT_EQ(Points(spectrum), (PointList{{28, 1.2e-7}, {32, 3.1e-8}}));
}

TEST(MeasuredSpectrumFile, RefusesWhatItCannotRead)
{
    TemporaryFolder folder;
    const std::string huge = folder / "huge.csv";
    WriteBytes(huge, "28 1\n");
    // One byte past 64 MiB, the smallest size the size check must refuse.
    fs::resize_file(huge, 64u * 1024u * 1024u + 1u);  // sparse: costs no disk
    fs::create_directory(folder / "scans");

    struct Case {
        std::string path;
        std::string_view message;
    };
    // The system's error text follows "could not be opened:".
    const Case cases[] = {
        {folder / "missing.csv", "The file could not be opened: No such file or directory."},
        {folder / "scans", "The file could not be opened: Is a directory."},
        {huge, "The file is larger than 64 MiB, too large for a spectrum."},
        {"/dev/zero", "The file is larger than 64 MiB, too large for a spectrum."},  // no size until read
    };
    MeasuredSpectrum spectrum;
    ASSERT_TRUE(ParseMeasuredSpectrum("4 1e-9\n", spectrum).ok);
    const MeasuredSpectrum before = spectrum;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const SpectrumReadResult result = ReadMeasuredSpectrumFile(c.path, spectrum);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.line, 0);
        EXPECT_EQ(result.message, c.message);
        ExpectSame(spectrum, before);
    }
}

TEST(MeasuredSpectrumFile, ReportsAReadErrorRatherThanAnEarlyEnd)
{
    // Reading this process's memory at address 0 fails with EIO.
    const char* path = "/proc/self/mem";
    // The probe only tests that the file opens. When it cannot, the test is skipped rather than
    // failed.
    if (std::FILE* probe = std::fopen(path, "rb"))
        std::fclose(probe);
    else
        GTEST_SKIP() << path << " cannot be opened here";
    MeasuredSpectrum spectrum;
    const SpectrumReadResult result = ReadMeasuredSpectrumFile(path, spectrum);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "The file could not be read: Input/output error.");
}

}  // namespace
}  // namespace molvane

namespace molvane {
namespace {

TEST(MeasuredSpectrumAddPoint, KeepsAPointAsTheReadersDo)
{
    MeasuredSpectrum spectrum;
    // The cases run in order on one spectrum, so smallestReported is the running result after each
    // call. A mass below 0 or at kPatternBins is refused and changes nothing.
    const struct {
        int mass;
        double value;
        bool kept;
        double smallest;  // smallestReported afterwards
    } cases[] = {
        {28, 1e-9, true, 1e-9},
        {29, 1e-11, true, 1e-11},
        {30, -2e-12, true, 1e-11},  // negative reads as 0 and sets no floor
        {31, 0.0, true, 1e-11},
        {32, 5e-12, true, 5e-12},
        {-1, 1e-15, false, 5e-12},
        {kPatternBins, 1e-15, false, 5e-12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spectrum.AddPoint(c.mass, c.value), c.kept) << c.mass;
        EXPECT_EQ(spectrum.smallestReported, c.smallest) << c.mass;
        if (c.kept) {
            EXPECT_TRUE(spectrum.Reported(c.mass));
            EXPECT_EQ(spectrum.At(c.mass), std::max(0.0, c.value));
        }
    }
    // Five points were kept. Unlike the text reader, which counted the out-of-range line in
    // pointCount, the two refused masses are not counted.
    EXPECT_EQ(spectrum.pointCount, 5);
    EXPECT_FALSE(spectrum.Reported(33));
}

}  // namespace
}  // namespace molvane
