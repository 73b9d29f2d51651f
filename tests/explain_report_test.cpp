/*
 * Tests the plain-text explanation report: its header about the scan, elements and noise floor,
 * the table of ions, the table of masses and the closing notes, all ending lines in CR LF. The
 * fixture builds ions from formulas against a built-in element table and hands one prepared
 * explanation to BuildExplainReport and ExplainedByText. The spectrum only supplies header details
 * and which masses were measured. ScientificText's number format is checked on its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/explain_report.h"
#include "element_data/element_table.h"
#include "search_oracle.h"
#include "synthetic_scan.h"

namespace molvane {
namespace {

class ExplainReport : public ::testing::Test {
protected:
    Ion MakeIon(const std::string& formula, int charge = 1) const { return {testing::Formula(table, formula), charge}; }

    // N2 at 28 with its isotope at 29, Ar++ at 20, and a peak at 41 left over.
    ScanExplanation Explanation() const
    {
        ScanExplanation explanation;
        explanation.noiseFloor = 2e-12;
        explanation.peaks = {20, 28, 29, 41};
        ExplainedSpecies n2{MakeIon("N2"), 2, 28, 28, 7.5e-7, 0.9, {MakeIon("CO")}};
        // Ar++ has mass 40 but sits at m/z 20 because of its double charge; its share of 0.1
        // prints as 10.0%.
        ExplainedSpecies ar{MakeIon("Ar", 2), 1, 40, 20, 8.3e-8, 0.1, {}};
        explanation.species = {n2, ar};
        // Each mass gives m/z, the measured, fitted and residual values and its contributions,
        // each naming a species by its index in species; 30 has no measurement and 41 no
        // contribution, which the report shows as "-" and as an empty column.
        explanation.masses = {
            {20, 8.4e-8, 8.3e-8, 1e-9, {{1, 8.3e-8}}},
            {28, 7.5e-7, 7.5e-7, 0.0, {{0, 7.5e-7}}},
            {29, 5.6e-9, 5.5e-9, 1e-10, {{0, 5.5e-9}}},
            {30, 0.0, 1e-11, -1e-11, {{0, 1e-11}}},
            {41, 3e-10, 0.0, 3e-10, {}},
        };
        explanation.unexplained = {41};
        return explanation;
    }

    RecordingMessageSink messages;
    ElementTable table{messages};
};

TEST_F(ExplainReport, WholeReport)
{
    // The Elements line lists C N O Ar in table order, not in the order they were selected.
    ASSERT_TRUE(testing::SelectOnly(table, {"N", "C", "O", "Ar"}));
    // Every mass but 30, which the file does not give: shown as not measured.
    MeasuredSpectrum spectrum =
        testing::SyntheticScan({{20, 8.4e-8}, {28, 7.5e-7}, {29, 5.6e-9}, {41, 3e-10}}).Unit("Torr").Spectrum();
    spectrum.format = "srs-ascii";
    spectrum.scanCount = 3;
    spectrum.scanIndex = 2;
    ExplainSource source{"air.txt", &spectrum, {}};
    source.options.maxAtoms = 6;
    source.options.doublyCharged = true;
    const std::string expected =
        "Scan: air.txt, srs-ascii, scan 2 of 3, unit Torr\r\n"
        "Elements: C N O Ar; at most 6 atoms; singly and doubly charged ions\r\n"
        "Noise floor: 2.00E-12 Torr, estimated from the quiet masses\r\n"
        "4 masses stand clear of the noise; 2 ions explain them.\r\n"
        "\r\n"
        "   #  Ion             Mass   m/z     Intensity   Share  Alternatives\r\n"
        "   1  N2                28    28      7.50E-07   90.0%  CO (indistinguishable)\r\n"
        "   2  Ar++              40    20      8.30E-08   10.0%\r\n"
        "\r\n"
        " m/z      Measured        Fitted      Residual  Explained by\r\n"
        "  20      8.40E-08      8.30E-08      1.00E-09  Ar++ 100%\r\n"
        "  28      7.50E-07      7.50E-07      0.00E+00  N2 100%\r\n"
        "  29      5.60E-09      5.50E-09      1.00E-10  N2 (isotope) 100%\r\n"
        "  30             -      1.00E-11             -  N2 (isotope) 100%\r\n"
        "  41      3.00E-10      0.00E+00      3.00E-10\r\n"
        "\r\n"
        "Unexplained: 41\r\n";
    EXPECT_EQ(BuildExplainReport(table, source, Explanation()), expected);
}

TEST_F(ExplainReport, HeaderVariants)
{
    ASSERT_TRUE(testing::SelectOnly(table, {"H"}));
    MeasuredSpectrum spectrum;
    spectrum.format = "columns";
    ExplainSource source{"scan.csv", &spectrum, {}};
    source.options.maxAtoms = 1;
    source.options.noiseFloor = 1e-13;
    ScanExplanation explanation;
    explanation.noiseFloor = 1e-13;
    explanation.noiseFloorEstimated = false;
    // With one peak and no species, the summary says "1 mass stands" in the singular while "0
    // ions" stays plural.
    explanation.peaks = {2};
    explanation.cancelled = true;
    explanation.trimmedPeaks = {100, 101};
    explanation.cappedPeaks = {300};
    // Each expected line is searched for anywhere in the report, so only its presence is checked,
    // not its order or the text around it.
    const std::string report = BuildExplainReport(table, source, explanation);
    for (const std::string line : {
             "Scan: scan.csv, columns, scan 1 of 1, no unit named\r\n",
             "Elements: H; at most 1 atom; singly charged ions\r\n",
             "Noise floor: 1.00E-13, as set\r\n",
             "1 mass stands clear of the noise; 0 ions explain them.\r\n",
             "The explanation was stopped before it was complete; this is what was found.\r\n",
             "Unexplained: none\r\n",
             "Too many compositions to try all at 100, 101; 12 of each were tried: the best by match score and by "
             "how much of the peak they explain alone.\r\n",
             "Too many compositions to score all at 300; the first 100000 of each in search order were scored. "
             "Select fewer elements or fewer atoms.\r\n",
         }) {
        EXPECT_NE(report.find(line), std::string::npos) << line;
    }
}

TEST_F(ExplainReport, ExplainedByNamesEachPartOfAMass)
{
    ScanExplanation explanation = Explanation();
    // CO as a species of its own, sharing 28 with N2.
    explanation.species.push_back({MakeIon("CO"), 2, 28, 28, 1e-7, 0.05, {}});
    // Contributions print in the order given as percentages: 0.62 of a fitted 1.0 is 62%, 0.376
    // rounds to 38% and 0.004 becomes <1%. Ar++ sits at m/z 20, so its part at 28 is marked as an
    // isotope.
    const ExplainedMass shared{28, 1.0, 1.0, 0.0, {{0, 0.62}, {2, 0.376}, {1, 0.004}}};
    EXPECT_EQ(ExplainedByText(table, explanation, shared), "N2 62%, CO 38%, Ar++ (isotope) <1%");
    // A mass with no contributions gives empty text.
    EXPECT_EQ(ExplainedByText(table, explanation, {41, 1.0, 0.0, 1.0, {}}), "");

    // Beside the gases, a leftover ion is written as an ion: the gas nitrogen
    // and an N2+ the gases left over read apart.
    explanation.gasesTried = true;
    ExplainedGas nitrogen;
    nitrogen.name = "nitrogen";
    nitrogen.formula = "N2";
    explanation.gases = {nitrogen};
    // The third field marks a contribution from a gas, written by its formula; once gases were
    // tried, the leftover N2 part is written with its charge as N2+ so the two read apart.
    const ExplainedMass beside{28, 1.0, 1.0, 0.0, {{0, 0.78, true}, {0, 0.22}, {1, 0.004}}};
    EXPECT_EQ(ExplainedByText(table, explanation, beside), "N2 78%, N2+ 22%, Ar++ (isotope) <1%");
}

TEST(ScientificText, LocaleFreeAndFixedDigits)
{
    const std::pair<double, const char*> cases[] = {
        {7.512e-7, "7.51E-07"}, {-1.2e-11, "-1.20E-11"}, {0.0, "0.00E+00"},  {-0.0, "0.00E+00"},
        {123456.0, "1.23E+05"}, {9.999e-3, "1.00E-02"},  {1e300, "1.00E+300"},
    };
    // Values get two decimals and a signed exponent of at least two digits, three for 1e300;
    // negative zero loses its sign and 9.999e-3 rounds up to 1.00E-02.
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ScientificText(value), text) << value;
}

}  // namespace
}  // namespace molvane
