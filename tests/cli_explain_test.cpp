// molvane-cli --explain: a whole scan explained, as a report and as JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/isotope_pattern.h"
#include "cli_run.h"
#include "test_support.h"

namespace molvane {
namespace {

using nlohmann::json;
using testing::RunInProcess;
using testing::TemporaryFolder;
using testing::WriteBytes;

// A scan of known gases: each one's isotope pattern from the built-in list,
// scaled to the intensity at its main peak, over a small flat noise.
std::string MixtureScan(const std::vector<std::pair<std::map<std::string, int>, double>>& gases, int lastMass,
                        const std::map<int, double>& extra = {})
{
    // The ElementTable is built with a sink for its messages and supplies the symbols and isotope
    // patterns.
    RecordingMessageSink messages;
    ElementTable table(messages);
    // There is one intensity for each whole mass from 0 to lastMass.
    std::vector<double> intensity(static_cast<std::size_t>(lastMass) + 1, 0.0);
    for (const auto& [atoms, height] : gases) {
        Composition composition{};
        // One-letter symbols are padded with a space before the lookup, so "N" is looked up as "N
        // ".
        for (const auto& [symbol, count] : atoms)
            composition[static_cast<std::size_t>(table.FindBySymbol(symbol.size() == 1 ? symbol + " " : symbol))] =
                count;
        const IsotopePattern pattern = ComputeIsotopePattern(table, composition);
        // Each pattern is scaled so that its highest peak equals the gas's height: N2 at 1e-8 puts
        // 1e-8 at mass 28 and its isotope peaks in proportion.
        const double top = *std::max_element(pattern.begin(), pattern.end());
        for (int m = 0; m <= lastMass; ++m)
            intensity[static_cast<std::size_t>(m)] += height * pattern[static_cast<std::size_t>(m)] / top;
    }
    // The header gives the unit A, which the tests read back as the scan's unit.
    std::string text = "Mass [amu], Ion Current [A]\n";
    // Mass 0 is summed but never written, so the scan starts at mass 1.
    for (int m = 1; m <= lastMass; ++m) {
        // A deterministic ripple of about 1e-14 stands for the noise.
        double noise = 1e-14 * (1.0 + 0.5 * std::sin(7.0 * m));
        // extra puts peaks that belong to none of the listed gases on top of the noise.
        if (const auto more = extra.find(m); more != extra.end())
            noise += more->second;
        std::ostringstream line;
        // The stream writes the stream's default of six significant digits.
        line << m << ", " << intensity[static_cast<std::size_t>(m)] + noise << '\n';
        text += line.str();
    }
    return text;
}

// Nitrogen, oxygen, argon and carbon dioxide, as a leak shows them.
std::string AirScan()
{
    // The heights fall from N2 to CO2, which is the order the species are expected in.
    return MixtureScan({{{{"N", 2}}, 1e-8}, {{{"O", 2}}, 2.6e-9}, {{{"Ar", 1}}, 1.2e-10}, {{{"C", 1}, {"O", 2}}, 5e-11}},
                       60);
}

// Matches both formula and charge. The pointer points into output and is valid only while output
// lives.
const json* Species(const json& output, const std::string& formula, int charge = 1)
{
    for (const json& species : output["species"]) {
        if (species["formula"] == formula && species["charge"] == charge)
            return &species;
    }
    return nullptr;
}

// Returns the peak at that whole mass, or null.
const json* Peak(const json& output, int mass)
{
    for (const json& peak : output["peaks"]) {
        if (peak["mass"] == mass)
            return &peak;
    }
    return nullptr;
}

TEST(CliExplain, JsonNamesTheGasesAndGivesIsotopePeaksToTheirParents)
{
    TemporaryFolder folder;
    WriteBytes(folder / "air.csv", AirScan());
    // --ions asks for the explanation by ions; the elements and the atom limit bound the formulas
    // it may use.
    const testing::CliRun run = RunInProcess({"--ions", "--explain", folder / "air.csv", "--elements", "C,N,O,Ar", "--max-atoms", "3", "--format",
                            "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const json output = json::parse(run.out);

    // A plain column file is one scan with no time.
    EXPECT_EQ(output["scan"], json({{"file", folder / "air.csv"},
                                    {"format", "columns"},
                                    {"unit", "A"},
                                    {"scans", 1},
                                    {"scanIndex", 1},
                                    {"time", nullptr}}));
    EXPECT_GT(output["noiseFloor"].get<double>(), 0.0);
    // The floor must come out near the ripple of about 1e-14, well below 1e-12.
    EXPECT_LT(output["noiseFloor"].get<double>(), 1e-12);

    // The four gases, strongest first, and nothing else standing alone.
    std::vector<std::string> formulas;
    for (const json& species : output["species"])
        formulas.push_back(species["formula"]);
    // The species are ordered by intensity: 1e-8, 2.6e-9, 1.2e-10 and 5e-11.
    EXPECT_EQ(formulas, (std::vector<std::string>{"N2", "O2", "Ar", "CO2"}));
    const json* n2 = Species(output, "N2");
    ASSERT_NE(n2, nullptr);
    EXPECT_EQ((*n2)["atoms"], json({{"N", 2}}));
    EXPECT_EQ((*n2)["mass"], 28);
    EXPECT_EQ((*n2)["mz"], 28);
    // N2's main peak is read back within 1 percent of its height.
    EXPECT_NEAR((*n2)["intensity"].get<double>(), 1e-8, 1e-10);
    double shares = 0.0;
    for (const json& species : output["species"])
        shares += species["share"].get<double>();
    // The shares of all species add up to one.
    EXPECT_NEAR(shares, 1.0, 1e-9);
    // Argon's 36 and 38 and the 13C and 18O of the others are clean enough to tell them apart.
    EXPECT_EQ((*n2)["alternatives"], json::array());

    // Isotope peaks belong to their parents.
    const std::map<int, std::string> parents = {{29, "N2"}, {33, "O2"}, {34, "O2"}, {36, "Ar"},
                                                {38, "Ar"}, {45, "CO2"}, {46, "CO2"}};
    for (const auto& [mass, parent] : parents) {
        const json* peak = Peak(output, mass);
        ASSERT_NE(peak, nullptr) << mass;
        ASSERT_FALSE((*peak)["contributions"].empty()) << mass;
        EXPECT_EQ((*peak)["contributions"][0]["formula"], parent) << mass;
        EXPECT_EQ((*peak)["contributions"][0]["charge"], 1) << mass;
        // At each peak, the fit and its residual add up to the measured value.
        EXPECT_NEAR((*peak)["fitted"].get<double>() + (*peak)["residual"].get<double>(),
                    (*peak)["measured"].get<double>(), 1e-20)
            << mass;
    }
    // Peaks come by mass.
    int previous = -1;
    for (const json& peak : output["peaks"]) {
        EXPECT_GT(peak["mass"].get<int>(), previous);
        previous = peak["mass"];
    }
    // No mass is left unexplained.
    EXPECT_EQ(output["unexplained"], json::array());
}

TEST(CliExplain, ReportAndOptions)
{
    TemporaryFolder folder;
    WriteBytes(folder / "air.csv", AirScan());
    // --doubly-charged and --noise-floor show up in the header lines; --output sends the report to
    // a file and leaves standard output empty.
    const testing::CliRun run = RunInProcess({"--ions", "--explain", "air.csv", "--elements", "C,N,O,Ar", "--max-atoms", "3", "--doubly-charged",
                            "--noise-floor", "1e-13", "--output", "air-report.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string report = testing::ReadBytes(folder / "air-report.txt");
    // The report uses CRLF line ends and gives the floor in scientific notation, noting that it
    // was set.
    EXPECT_TRUE(report.starts_with("Scan: air.csv, columns, scan 1 of 1, unit A\r\n"
                                   "Elements: C N O Ar; at most 3 atoms; singly and doubly charged ions\r\n"
                                   "Noise floor: 1.00E-13 A, as set\r\n"))
        << report;
    // The N2 row gives its rank, formula, mass, m/z and intensity.
    EXPECT_NE(report.find("\r\n   1  N2                28    28      1.00E-08"), std::string::npos) << report;
    EXPECT_NE(report.find("\r\n  29 "), std::string::npos);
    EXPECT_NE(report.find("N2 (isotope) 100%\r\n"), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("Unexplained: none\r\n")) << report;
    // The same to standard output.
    const testing::CliRun again = RunInProcess({"--ions", "--explain", "air.csv", "--elements", "C,N,O,Ar", "--max-atoms", "3", "--doubly-charged",
                              "--noise-floor", "1e-13"});
    // On standard output the report is the same byte for byte.
    EXPECT_EQ(again.out, report);
}

TEST(CliExplain, ArgonAt20IsDoublyChargedOnlyWhenAsked)
{
    TemporaryFolder folder;
    // Argon with its doubly charged ion at a tenth of the height: argon-40,
    // -36 and -38 (99.6%, 0.337% and 0.063%) seen at 20, 18 and 19.
    const double ar2 = 1e-10;
    // The isotope heights are scaled from argon-40's: 18 gets about 3.4e-13 and 19 about 6.3e-14,
    // both above the ripple.
    const std::string scan = MixtureScan({{{{"Ar", 1}}, 1e-9}, {{{"N", 2}}, 1e-9}}, 45,
                                         {{20, ar2}, {18, ar2 * 0.337 / 99.6}, {19, ar2 * 0.063 / 99.6}});
    WriteBytes(folder / "argon.csv", scan);

    const auto explain = [&](bool doubly) {
        std::vector<std::string> args = {"--ions", "--explain", "argon.csv", "--elements", "N,Ar", "--max-atoms", "2",
                                         "--format", "json"};
        if (doubly)
            args.push_back("--doubly-charged");
        const testing::CliRun run = RunInProcess(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out);
    };
    // With --doubly-charged, Ar at charge 2 and mass 40 sits at m/z 20 and takes up 18, 19 and 20.
    const json with = explain(true);
    const json* argon2 = Species(with, "Ar", 2);
    ASSERT_NE(argon2, nullptr) << with.dump(1);
    EXPECT_EQ((*argon2)["mass"], 40);
    EXPECT_EQ((*argon2)["mz"], 20);
    EXPECT_EQ(with["unexplained"], json::array());

    const json without = explain(false);
    EXPECT_EQ(Species(without, "Ar", 2), nullptr);
    // Without the option, the three masses stay unexplained.
    EXPECT_EQ(without["unexplained"], json::array({18, 19, 20}));
}

TEST(CliExplain, MassesTheFileDoesNotGiveAreNotMeasuredAsZero)
{
    TemporaryFolder folder;
    // A peak list: 29 and 30 are not in the file, yet N2's isotopes are fitted there.
    WriteBytes(folder / "peaks.csv", "14,1e-12\n27,1e-13\n28,1e-9\n31,1e-13\n32,1e-13\n");
    const testing::CliRun run = RunInProcess({"--ions", "--explain", "peaks.csv", "--elements", "N", "--max-atoms", "2", "--format",
                                          "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json output = json::parse(run.out);
    const json* peak29 = Peak(output, 29);
    ASSERT_NE(peak29, nullptr) << output.dump(1);
    // A mass the file leaves out has no measurement and so no residual, though the fit still puts
    // N2's isotope there.
    EXPECT_TRUE((*peak29)["measured"].is_null());
    EXPECT_TRUE((*peak29)["residual"].is_null());
    EXPECT_GT((*peak29)["fitted"].get<double>(), 0.0);
    // A mass the file gives is read exactly.
    EXPECT_EQ((*Peak(output, 28))["measured"], 1e-9);
}

TEST(CliExplain, BadFilesAndBadUsage)
{
    TemporaryFolder folder;
    WriteBytes(folder / "broken.csv", "mass,intensity\n1,2e-12\n2,abc\n");
    const testing::CliRun broken = RunInProcess({"--explain", "broken.csv"});
    // A file that cannot be read ends with status 1 and nothing on standard output.
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err, "molvane-cli: broken.csv: Line 3 could not be read: \"2,abc\". The intensity \"abc\" is not "
                          "a number.\n");
    const testing::CliRun missing = RunInProcess({"--explain", "missing.csv"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("missing.csv"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Each bad combination of options must end with status 2 and an error holding the text in
    // says.
    const Case cases[] = {
        {{"--explain", "broken.csv", "--peak", "28"}, "--peak excludes --explain"},
        {{"--explain", "broken.csv", "--match", "broken.csv"}, "excludes"},
        {{"--explain", "broken.csv", "--scan", "0"}, "--scan must be from 1"},
        {{"--explain", "broken.csv", "--scan", "two"}, "\"two\" is not a whole number"},
        {{"--peak", "28", "--scan", "2"}, "--scan picks a scan of the file of --match or --explain"},
        {{"--peak", "28", "--doubly-charged"}, "--doubly-charged applies to --explain only"},
        {{"--explain", ""}, "--explain needs the name of a scan file"},
    };
    for (const Case& c : cases) {
        const testing::CliRun run = RunInProcess(c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace molvane

namespace molvane {
namespace {

// Looks in "gases" by formula, as Species looks in "species".
const json* GasNamed(const json& output, const std::string& formula)
{
    for (const json& gas : output["gases"]) {
        if (gas["formula"] == formula)
            return &gas;
    }
    return nullptr;
}

// An air scan as an RGA reads it: the library's fragments of N2, O2 and Ar
// at air's proportions, in Torr.
std::string AirInTorr()
{
    // Nitrogen, oxygen and argon come with the N and O fragments, water and OH, plus 1.6e-9 extra
    // at 20 for argon's doubly charged ion.
    std::string scan = MixtureScan({{{{"N", 2}}, 7.8e-7},
                                    {{{"N", 1}}, 7.8e-8},
                                    {{{"O", 2}}, 2.0e-7},
                                    {{{"O", 1}}, 2.2e-8},
                                    {{{"Ar", 1}}, 1.1e-8},
                                    {{{"H", 2}, {"O", 1}}, 2e-8},
                                    {{{"H", 1}, {"O", 1}}, 4.6e-9}},
                                   60, {{20, 1.6e-9}});
    // Drops MixtureScan's header line and puts one in Torr in its place.
    return "Mass [amu], Pressure [Torr]\n" + scan.substr(scan.find('\n') + 1);
}

TEST(CliExplain, GasesFirstWithPressuresVerdictsAndContributionsOfBothKinds)
{
    TemporaryFolder folder;
    WriteBytes(folder / "air.csv", AirInTorr());
    // Without --ions or --elements, the scan is explained by gases from the built-in library over
    // a default element set.
    const testing::CliRun run = RunInProcess({"--explain", "air.csv", "--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json output = json::parse(run.out);
    EXPECT_EQ(output["defaultElements"], true);
    EXPECT_EQ(output["library"], "built-in");
    ASSERT_GE(output["gases"].size(), 3u) << output["gases"].dump(1);
    EXPECT_EQ(output["gases"][0]["formula"], "N2");
    for (const char* formula : {"N2", "O2", "Ar", "H2O"}) {
        const json* gas = GasNamed(output, formula);
        ASSERT_NE(gas, nullptr) << formula << output["gases"].dump(1);
        for (const char* key : {"name", "share", "pressure", "pressureSigma", "pressureUnit", "pressureShare",
                                "pressureShareSigma", "lowerBound", "sensitivity", "source", "alternatives", "decidedBy"})
            EXPECT_TRUE(gas->contains(key)) << key;
        EXPECT_EQ((*gas)["pressureUnit"], "Torr");
        EXPECT_GT((*gas)["pressure"].get<double>(), 0.0);
        EXPECT_GT((*gas)["pressureSigma"].get<double>(), 0.0);
        // The uncertainty of each pressure is positive and smaller than the pressure.
        EXPECT_LT((*gas)["pressureSigma"].get<double>(), (*gas)["pressure"].get<double>());
        EXPECT_FALSE((*gas)["source"].get<std::string>().empty());
    }
    // Pure N2 reads its mass-28 value as its pressure: here near 7.8e-7.
    EXPECT_NEAR((*GasNamed(output, "N2"))["pressure"].get<double>(), 7.8e-7, 0.8e-7);
    double shares = 0.0;
    for (const json& gas : output["gases"])
        shares += gas["pressureShare"].get<double>();
    // The pressure shares add up to one.
    EXPECT_NEAR(shares, 1.0, 1e-9);
    ASSERT_FALSE(output["verdicts"].empty());
    EXPECT_EQ(output["verdicts"][0]["kind"], "air-leak");
    // rfind from position 0 returns 0 only when the text starts with "Air leak: N2/O2 ".
    EXPECT_EQ(output["verdicts"][0]["text"].get<std::string>().rfind("Air leak: N2/O2 ", 0), 0u);
    // 20 is Ar++ of the argon gas, no leftover ion.
    const json* peak20 = Peak(output, 20);
    ASSERT_NE(peak20, nullptr);
    // Mass 20 is taken by the argon gas itself, not by a separate ion.
    EXPECT_EQ((*peak20)["contributions"][0]["kind"], "gas");
    EXPECT_EQ((*peak20)["contributions"][0]["gas"], "argon");
    EXPECT_EQ(output["unexplained"], json::array());

    // Without a pressure unit, pressures are null and shares stay.
    std::string amps = AirInTorr();
    // Only the header changes, so the same data is now in amperes and has no pressure unit.
    amps.replace(0, amps.find('\n'), "Mass [amu], Ion Current [A]");
    WriteBytes(folder / "amps.csv", amps);
    const json inAmps = json::parse(RunInProcess({"--explain", "amps.csv", "--format", "json"}).out);
    EXPECT_TRUE((*GasNamed(inAmps, "N2"))["pressure"].is_null());
    EXPECT_TRUE((*GasNamed(inAmps, "N2"))["pressureUnit"].is_null());
    // N2 still holds more than half of the pressure share.
    EXPECT_GT((*GasNamed(inAmps, "N2"))["pressureShare"].get<double>(), 0.5);

    // The report opens with the gases and the verdicts, then the leftover ions.
    const testing::CliRun report = RunInProcess({"--explain", "air.csv"});
    ASSERT_EQ(report.status, 0) << report.err;
    // A missing heading yields npos, which makes the order checks or the check on ions fail.
    const std::size_t gases = report.out.find("  #  Gas ");
    const std::size_t verdicts = report.out.find("Verdicts:\r\n   Air leak: N2/O2 ");
    const std::size_t ions = report.out.find("Leftover ions:");
    // With no --elements, the header lists the default set the report uses.
    EXPECT_NE(report.out.find("Elements (none selected: those vacuum systems hold): H He C N O F Ne Si P S Cl Ar Kr Xe;"),
              std::string::npos)
        << report.out;
    EXPECT_LT(gases, verdicts);
    EXPECT_LT(verdicts, ions);
    EXPECT_NE(ions, std::string::npos) << report.out;
    EXPECT_NE(report.out.find("   1  nitrogen                   N2           28   "), std::string::npos) << report.out;
    // Pressures are printed with a ± and their uncertainty.
    EXPECT_NE(report.out.find(" \u00b1 "), std::string::npos);
}

TEST(CliExplain, AUserLibraryAddsOrReplacesAndItsFaultsNameTheLine)
{
    TemporaryFolder folder;
    WriteBytes(folder / "air.csv", AirInTorr());
    // A library entry gives a gas name, its formula, a sensitivity, a source text, and fragment
    // lines of ion and relative height.
    WriteBytes(folder / "mine.txt", "gas nitrogen\nformula N2\nsensitivity 1\nsource my own calibration\n"
                                    "fragment N2+ 100\nfragment N+ 10\nfragment N2++ 0.5\n");
    const testing::CliRun run = RunInProcess({"--explain", "air.csv", "--library", "mine.txt", "--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json output = json::parse(run.out);
    EXPECT_EQ(output["library"], "built-in with mine.txt");
    // The user's nitrogen replaces the built-in one, as its source shows.
    EXPECT_EQ((*GasNamed(output, "N2"))["source"], "my own calibration");

    WriteBytes(folder / "bad.txt", "gas nitrogen\nformula N2\nsensitivity none\n");
    const testing::CliRun bad = RunInProcess({"--explain", "air.csv", "--library", "bad.txt"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    // A bad value exits with status 1 and names the library file and its line.
    EXPECT_EQ(bad.err, "molvane-cli: bad.txt: line 3: the sensitivity \"none\" is not a number above 0 and at most 1000\n");
    const testing::CliRun missing = RunInProcess({"--explain", "air.csv", "--library", "missing.txt"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "molvane-cli: missing.txt: No such file or directory\n");

    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // --ions and --library work with --explain only and exclude each other, and an empty library
    // name is refused.
    for (const Case& c : {Case{{"--peak", "28", "--ions"}, "--ions applies to --explain only"},
                          Case{{"--peak", "28", "--library", "mine.txt"}, "--library applies to --explain only"},
                          Case{{"--explain", "air.csv", "--ions", "--library", "mine.txt"}, "excludes"},
                          Case{{"--explain", "air.csv", "--library", ""}, "--library needs the name of a gas library"}}) {
        const testing::CliRun usage = RunInProcess(c.args);
        EXPECT_EQ(usage.status, 2) << c.says;
        EXPECT_NE(usage.err.find(c.says), std::string::npos) << usage.err;
    }
}

}  // namespace
}  // namespace molvane

namespace molvane {
namespace {

TEST(CliPossibleOnly, ListsOnlyChemicallyPossibleCompositionsWhenAsked)
{
    TemporaryFolder folder;
    const auto formulas = [](const json& output) {
        std::vector<std::string> list;
        for (const json& row : output["results"])
            list.push_back(row["formula"].get<std::string>());
        return list;
    };
    // At mass 18 with these elements, three compositions fit.
    const testing::CliRun all =
        RunInProcess({"--peak", "18", "--elements", "H,C,N,O,Ar", "--max-atoms", "10", "--format", "json"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(json::parse(all.out)["possibleOnly"], false);
    EXPECT_EQ(formulas(json::parse(all.out)), (std::vector<std::string>{"H6C", "H4N", "H2O"}));
    const testing::CliRun possible = RunInProcess(
        {"--peak", "18", "--elements", "H,C,N,O,Ar", "--max-atoms", "10", "--possible-only", "--format", "json"});
    ASSERT_EQ(possible.status, 0) << possible.err;
    EXPECT_EQ(json::parse(possible.out)["possibleOnly"], true);
    // --possible-only drops H6C and keeps the others in the same order.
    EXPECT_EQ(formulas(json::parse(possible.out)), (std::vector<std::string>{"H4N", "H2O"}));
    // The 1023 kept are the first possible ones, not the first 1023 cut down.
    const testing::CliRun many = RunInProcess({"--peak", "200", "--max-atoms", "10", "--possible-only", "--format", "json"});
    ASSERT_EQ(many.status, 0) << many.err;
    // With the default elements and up to 10 atoms, mass 200 has enough possible compositions to
    // fill the list, which stops at 1023.
    EXPECT_EQ(json::parse(many.out)["results"].size(), 1023u);
    // Ranked against water, only the possible ones, water first.
    WriteBytes(folder / "water.csv", MixtureScan({{{{"H", 2}, {"O", 1}}, 1e-9}}, 30));
    const testing::CliRun ranked = RunInProcess({"--peak", "18", "--elements", "H,C,N,O,Ar", "--max-atoms", "10",
                                                 "--match", "water.csv", "--possible-only", "--format", "json"});
    ASSERT_EQ(ranked.status, 0) << ranked.err;
    // Against the water scan, H2O ranks ahead of H4N.
    EXPECT_EQ(formulas(json::parse(ranked.out)), (std::vector<std::string>{"H2O", "H4N"}));
    // On its own, without --peak, the option is a usage error with status 2.
    const testing::CliRun usage = RunInProcess({"--possible-only"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("--possible-only applies to the list of --peak"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace molvane
