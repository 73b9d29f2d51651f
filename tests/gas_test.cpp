#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/gas_columns.h"
#include "analysis/gas_library.h"
#include "analysis/scan_explain.h"
#include "analysis/valence.h"
#include "analysis/verdicts.h"
#include "document/explain_report.h"
#include "document/explain_setup.h"
#include "document/match_text.h"
#include "element_data/element_table.h"
#include "element_data/message_sink.h"
#include "synthetic_scan.h"
#include "test_support.h"

namespace molvane {
namespace {

using testing::Formula;
using testing::SyntheticScan;

class Gases : public ::testing::Test {
protected:
    RecordingMessageSink sink;
    ElementTable table{sink};
    const GasLibrary& library = BuiltInGasLibrary();
};

TEST_F(Gases, TheBuiltInLibraryReadsAndEveryGasHasAColumnWhoseFragmentsSitAtTheirMasses)
{
    GasLibrary checked;
    const LibraryReadResult read = ParseGasLibrary(BuiltInGasLibraryText(), checked, &table);
    ASSERT_TRUE(read.ok) << read.message;
    ASSERT_GE(library.gases.size(), 30u);
    for (const char* formula : {"H2", "He", "CH4", "NH3", "H2O", "Ne", "CO", "N2", "C2H4", "C2H6", "NO", "O2", "H2S",
                                "Ar", "CO2", "N2O", "Kr", "Xe", "SF6", "CF4", "C3H8", "C6H6", "C7H8", "HCl"}) {
        EXPECT_TRUE(std::any_of(library.gases.begin(), library.gases.end(),
                                [&](const GasEntry& g) { return g.formula == formula; }))
            << formula;
    }
    const std::vector<GasColumn> columns = BuildGasColumns(table, library);
    EXPECT_EQ(columns.size(), library.gases.size());
    for (const GasColumn& c : columns) {
        SCOPED_TRACE(c.gas->name);
        EXPECT_FALSE(c.gas->Source().empty());
        EXPECT_NEAR(c.column.At(c.mz), 1.0, 0.35);  // the strongest fragment's tallest peak, plus what overlaps it
    }
    // Isotope peaks come from the isotopes, never from frozen lines: 29 of
    // N2, 34 of O2, 36 and 38 and 20 (Ar++) of Ar.
    const auto column = [&](const char* formula) {
        return *std::find_if(columns.begin(), columns.end(), [&](const GasColumn& c) { return c.gas->formula == formula; });
    };
    EXPECT_EQ(column("N2").mz, 28);
    EXPECT_NEAR(column("N2").column.At(29) / column("N2").column.At(28), 0.0073, 0.0005);
    EXPECT_NEAR(column("O2").column.At(34) / column("O2").column.At(32), 0.0041, 0.0004);
    EXPECT_NEAR(column("Ar").column.At(36) / column("Ar").column.At(40), 0.0034, 0.0003);
    EXPECT_GT(column("Ar").column.At(20), 0.05);
    EXPECT_GT(column("Ar").column.At(18), 0.0);  // 36Ar++
    EXPECT_EQ(column("Xe").mz, 132);
    // N2 reads its mass-28 value as its pressure.
    EXPECT_NEAR(NitrogenPeakShare(BuildGasColumns(table, library)) * column("N2").total, column("N2").column.At(28), 1e-12);
}

TEST_F(Gases, ALibraryFileWithAFaultIsRefusedNamingTheLine)
{
    const std::string good = "gas nitrogen\nformula N2\nsensitivity 1\nsource test\nfragment N2+ 100\nfragment N+ 10\n";
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", "the library holds no gas"},
        {"# only a comment\n", "the library holds no gas"},
        {"formula N2\n", "line 1: \"formula\" before the first \"gas\" line"},
        {good + "colour blue\n", "line 7: \"colour\" is not a keyword"},
        {good + "gas Nitrogen\n", "line 7: a second gas named \"Nitrogen\" (the first is on line 1)"},
        {good + "formula N2\n", "line 7: a second formula"},
        {good + "sensitivity 2\n", "line 7: a second sensitivity"},
        {good + "fragment N2+ 50\n", "line 7: the ion \"N2+\" is listed twice"},
        {good + "fragment N2 50\n", "line 7: the ion \"N2\" needs a charge"},
        {good + "fragment N2+++ 5\n", "line 7: the ion \"N2+++\" needs a charge"},
        {good + "fragment Xx+ 5\n", "line 7: the ion \"Xx+\" has unknown element \"Xx\""},
        {good + "fragment n+ 5\n", "line 7: the ion \"n+\" has \"n\" where an element symbol should start"},
        {good + "fragment N0+ 5\n", "line 7: the ion \"N0+\" has a count of N that is not 1 to 999"},
        {good + "fragment O+ 0\n", "line 7: the intensity \"0\" is not a number above 0 and at most 100"},
        {good + "fragment O+ 101\n", "line 7: the intensity \"101\""},
        {good + "fragment O+ nan\n", "line 7: the intensity \"nan\""},
        {good + "fragment O+\n", "line 7: a fragment needs an ion and an intensity"},
        {good + "source\n", "line 7: \"source\" without a value"},
        {"gas a\nformula N2\nsensitivity -1\n", "line 3: the sensitivity \"-1\" is not a number above 0"},
        {"gas a\nformula N2\nsensitivity 1e400\n", "line 3: the sensitivity \"1e400\""},
        {"gas a\nformula N2\nsource s\nfragment N2+ 100\n", "line 1: the gas \"a\" has no sensitivity"},
        {"gas a\nsensitivity 1\nsource s\nfragment N2+ 100\n", "line 1: the gas \"a\" has no formula"},
        {"gas a\nformula N2\nsensitivity 1\nfragment N2+ 100\n", "line 1: the gas \"a\" has no source"},
        {"gas a\nformula N2\nsensitivity 1\nsource s\n" + good, "line 1: the gas \"a\" has no fragment"},
        {"gas a\nformula N2\nsensitivity 1\nsource s\nfragment N2+ 50\n", "line 1: the strongest fragment of \"a\" is not 100"},
        {"gas a\nformula N2!\n", "line 2: the formula \"N2!\" has"},
        {"gas\n", "line 1: a gas without a name"},
        {std::string("gas a\nformula N2\x00\n", 17), "line 2: a control byte or text that is not UTF-8"},
        {"gas a\xff\n", "line 1: a control byte or text that is not UTF-8"},
    };
    for (const Case& c : cases) {
        GasLibrary parsed;
        const LibraryReadResult read = ParseGasLibrary(c.text, parsed, &table);
        EXPECT_FALSE(read.ok) << c.text;
        EXPECT_EQ(read.message.substr(0, c.message.size()), c.message) << read.message;
    }
    // CR LF, blanks, comments and a family without a formula read.
    GasLibrary parsed;
    const LibraryReadResult read = ParseGasLibrary(
        "# mine\r\n\r\n  gas oil \t\r\nformula -\r\nsensitivity 5\r\nsource est.\r\nfragment C4H9+ 100\r\nfragment C3H7+ 80\r\n",
        parsed, &table);
    ASSERT_TRUE(read.ok) << read.message;
    ASSERT_EQ(parsed.gases.size(), 1u);
    EXPECT_EQ(parsed.gases[0].name, "oil");
    EXPECT_FALSE(parsed.gases[0].formula);
    EXPECT_EQ(parsed.gases[0].fragments[1].text, "C3H7+");
    EXPECT_EQ(parsed.gases[0].fragments[1].intensity, 80.0);
}

TEST_F(Gases, AUserLibraryReplacesEntriesByNameAndAddsTheOthers)
{
    GasLibrary own;
    ASSERT_TRUE(ParseGasLibrary("gas NITROGEN\nformula N2\nsensitivity 1\nsource mine\nfragment N2+ 100\n"
                                "gas deuterium\nformula H2\nsensitivity 0.4\nsource mine\nfragment H2+ 100\n",
                                own, &table)
                    .ok);
    const GasLibrary merged = MergeGasLibraries(library, own, "own.txt");
    EXPECT_EQ(merged.gases.size(), library.gases.size() + 1);
    EXPECT_EQ(merged.origin, "built-in with own.txt");
    const GasEntry* n2 = merged.Find("nitrogen");
    ASSERT_NE(n2, nullptr);
    EXPECT_EQ(n2->Source(), "mine");
    EXPECT_EQ(n2->fragments.size(), 1u);
    EXPECT_EQ(merged.gases.back().name, "deuterium");
}

TEST_F(Gases, AnIonIsNamedByTheGasesThatGiveItTheOneWhoseParentIonItIsFirst)
{
    // Two gases whose parent ion is CO+, one listing it written "OC+"; a
    // family and another gas give it as a fragment.
    GasLibrary own;
    ASSERT_TRUE(ParseGasLibrary("gas alcohol\nformula CH3OH\nsensitivity 1\nsource s\nfragment CH3O+ 100\nfragment OC+ 5\n"
                                "gas monoxide\nformula CO\nsensitivity 1\nsource s\nfragment CO+ 100\nfragment C+ 4\n"
                                "gas oil\nformula -\nsensitivity 1\nsource s\nfragment C3H7+ 100\nfragment CO+ 20\n"
                                "gas monoxide two\nformula OC\nsensitivity 1\nsource s\nfragment OC+ 100\nfragment CO++ 1\n",
                                own)
                    .ok);
    const IonGasIndex index(own);
    struct Case {
        SymbolCounts atoms;
        int charge;
        IonGases gases;
    };
    const std::vector<Case> cases = {
        // The parents in library order, written as the first parent writes it; the others the most first, a family by name.
        {{{"C", 1}, {"O", 1}}, 1, {"CO+", {"monoxide", "monoxide two"}, {"oil", "CH3OH"}}},
        {{{"O", 1}, {"C", 1}}, 1, {"CO+", {"monoxide", "monoxide two"}, {"oil", "CH3OH"}}},
        // A gas's own formula at charge 2 is a fragment, not its parent ion.
        {{{"C", 1}, {"O", 1}}, 2, {"CO++", {}, {"OC"}}},
        // Atoms in any order: methanol's CH3O+ as "OCH3".
        {{{"O", 1}, {"C", 1}, {"H", 3}}, 1, {"CH3O+", {}, {"CH3OH"}}},
        {{{"C", 1}}, 1, {"C+", {}, {"CO"}}},
        {{{"N", 2}}, 1, {}},
        {{{"C", 1}, {"O", 2}}, 1, {}},
    };
    for (const Case& c : cases) {
        const IonGases& found = index.Find(c.atoms, c.charge);
        EXPECT_EQ(found, c.gases) << c.gases.ion << " charge " << c.charge;
    }
    // The built-in library names the ions a vacuum chemist expects at 28, 18 and 15.
    const IonGasIndex builtIn(library);
    EXPECT_EQ(IonGasesText(builtIn.Find({{"C", 1}, {"O", 1}}, 1)), "CO+ (carbon monoxide; fragment of CO2, CH4O, C2H6O)");
    EXPECT_EQ(IonGasesText(builtIn.Find({{"N", 2}}, 1)), "N2+ (nitrogen; fragment of N2O)");
    EXPECT_EQ(IonGasesText(builtIn.Find({{"H", 2}, {"O", 1}}, 1)), "H2O+ (water)");
    EXPECT_EQ(IonGasesText(builtIn.Find({{"Ar", 1}}, 2)), "Ar++ (fragment of Ar)");
    EXPECT_TRUE(IonGasesText(builtIn.Find({{"H", 3}, {"C", 1}}, 1)).starts_with("CH3+ (fragment of CH4, "));
    EXPECT_EQ(IonGasesText(builtIn.Find({{"Si", 1}}, 1)), "");
}

TEST_F(Gases, AUserLibraryIsLoadedOntoTheBuiltInOneAsTheCommandLineLoadsIt)
{
    const testing::TemporaryFolder folder;
    const std::string path = folder / "own.txt";
    testing::WriteBytes(path, "gas deuterium\nformula H2\nsensitivity 0.4\nsource mine\nfragment H2+ 100\n");
    GasLibrary loaded;
    GasLibrary own;
    ASSERT_TRUE(LoadGasLibrary(path, table, loaded, &own).ok);
    EXPECT_EQ(loaded.origin, "built-in with " + path);
    EXPECT_EQ(loaded.gases.size(), library.gases.size() + 1);
    ASSERT_EQ(own.gases.size(), 1u);
    EXPECT_EQ(own.gases[0].name, "deuterium");
    // No file: the built-in library alone.
    ASSERT_TRUE(LoadGasLibrary("", table, loaded, &own).ok);
    EXPECT_EQ(loaded.origin, "built-in");
    EXPECT_EQ(loaded.gases.size(), library.gases.size());
    EXPECT_TRUE(own.gases.empty());
    // A fault names its line; a missing file the system's reason.
    testing::WriteBytes(path, "gas x\nformula Qq\n");
    const LibraryReadResult bad = LoadGasLibrary(path, table, loaded);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, "line 2: the formula \"Qq\" has unknown element \"Qq\"");
    EXPECT_EQ(LoadGasLibrary(folder / "missing.txt", table, loaded).message, "No such file or directory");
}

TEST_F(Gases, OnlyChemicallyPossibleIonsStand)
{
    const ValenceRule rule(table);
    for (const char* ion : {"H", "H2", "H3", "H3O", "NH4", "CH5", "H2O", "HO", "CO", "N2", "CO2", "SF5", "SO2", "SF6",
                            "ClO4", "PF5", "C3H9Si", "SiF3", "AlH", "Ar", "He", "Xe", "C2H5", "CF3", "HCl", "C"})
        EXPECT_TRUE(rule.Possible(Formula(table, ion))) << ion;
    for (const char* ion : {"H4O", "H4", "H7", "H8", "H6C", "H3Ar", "HeAr", "He5", "He2", "HHe3F", "H6S", "NH6", "H4O2",
                            "Be2", "LiB", "H5N", "Si2", "ArF"})
        EXPECT_FALSE(rule.Possible(Formula(table, ion))) << ion;
    // A library fragment stands whatever its valences.
    const ValenceRule allowing(table, {Formula(table, "H4O")});
    EXPECT_TRUE(allowing.Possible(Formula(table, "H4O")));
}

// A mixture made from the library: each gas at a partial pressure (Torr,
// N2-equivalent), its minor fragments each off by up to 40%, and noise.
struct Part {
    const char* gas;  // a formula, or a family's name
    double pressure;
};

class Mixtures : public Gases {
protected:
    const GasEntry& Entry(const std::string& gas) const
    {
        for (const GasEntry& g : library.gases)
            if (g.formula == gas || g.name == gas)
                return g;
        ADD_FAILURE() << gas;
        return library.gases.front();
    }

    MeasuredSpectrum Mixture(const std::vector<Part>& parts, double noise = 1e-12, int last = 100)
    {
        SyntheticScan scan(1, last);
        std::uint32_t seed = 11;
        const double n2Share = NitrogenPeakShare(BuildGasColumns(table, library));
        for (const Part& part : parts) {
            const GasEntry& gas = Entry(part.gas);
            const GasColumn column = *BuildGasColumn(table, gas);
            // The height of its strongest fragment that makes this pressure.
            const double amount = part.pressure * gas.sensitivity / (column.total * n2Share);
            for (const GasFragment& fragment : gas.fragments) {
                seed = seed * 1664525u + 1013904223u;
                const double off = fragment.intensity < 100.0 ? 0.8 * (static_cast<double>(seed >> 8) / (1u << 24)) - 0.4 : 0.0;
                scan.AddIonAtHeight(table, *ResolveAtoms(table, fragment.atoms),
                                    amount * fragment.intensity / 100.0 * (1.0 + off), fragment.charge);
            }
        }
        return scan.AddNoise(noise).Round(3).Unit("Torr").Spectrum();
    }

    ScanExplanation Explain(const MeasuredSpectrum& scan)
    {
        ExplainOptions options;
        options.maxAtoms = 4;
        options.gases = &library;
        options.allGases = true;
        return ExplainScan(table, scan, options);
    }

    static std::map<std::string, const ExplainedGas*> Named(const ScanExplanation& explanation)
    {
        std::map<std::string, const ExplainedGas*> named;
        for (const ExplainedGas& gas : explanation.gases)
            named[gas.formula.value_or(gas.name)] = &gas;
        return named;
    }

    static bool Has(const ScanExplanation& explanation, const std::string& kind)
    {
        return std::any_of(explanation.verdicts.begin(), explanation.verdicts.end(),
                           [&](const Verdict& v) { return v.kind == kind; });
    }

    static std::string Describe(const ScanExplanation& explanation)
    {
        std::string text;
        for (const ExplainedGas& gas : explanation.gases)
            text += gas.formula.value_or(gas.name) + " " + std::to_string(gas.pressureShare) + "; ";
        for (const Verdict& v : explanation.verdicts)
            text += v.text + "; ";
        return text;
    }
};

TEST_F(Mixtures, EachIsNamedWithSharesCloseToWhatMadeIt)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::vector<const char*> verdicts;
        std::vector<const char*> absent;
    };
    const std::vector<Case> cases = {
        {"air leak", {{"N2", 7.8e-7}, {"O2", 2.1e-7}, {"Ar", 9.3e-9}, {"H2O", 2e-8}}, {"air-leak"}, {"CO"}},
        {"baked UHV", {{"H2", 6e-9}, {"CO", 2e-9}, {"H2O", 1e-9}, {"CO2", 7e-10}, {"CH4", 3e-10}}, {"hydrogen"}, {"N2"}},
        {"nitrogen purge", {{"N2", 9.8e-7}, {"H2O", 2e-8}}, {}, {"CO", "O2", "Ar"}},
        {"helium spray", {{"N2", 6e-7}, {"O2", 1.6e-7}, {"Ar", 7e-9}, {"He", 2e-7}}, {"air-leak", "helium"}, {}},
        {"pump oil", {{"H2O", 5e-8}, {"mineral oil", 1e-8}, {"N2", 2e-8}}, {"water", "hydrocarbons"}, {}},
        {"argon backfill", {{"Ar", 9.5e-6}, {"H2O", 5e-8}}, {}, {"Ne"}},
        {"ethylene beside N2", {{"N2", 7e-7}, {"C2H4", 3e-7}}, {}, {"CO"}},
        {"methane beside water", {{"H2O", 7e-8}, {"CH4", 3e-8}}, {"water"}, {"NH3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanExplanation explanation = Explain(Mixture(c.parts));
        const auto named = Named(explanation);
        double total = 0.0;
        for (const Part& part : c.parts)
            total += part.pressure;
        for (const Part& part : c.parts) {
            const std::string label = Entry(part.gas).formula.value_or(Entry(part.gas).name);
            ASSERT_TRUE(named.count(label)) << label << " in " << Describe(explanation);
            // Minor fragments 40% off move the shares a little, never much.
            EXPECT_NEAR(named.at(label)->pressureShare, part.pressure / total, 0.2 * part.pressure / total + 0.003)
                << label << " in " << Describe(explanation);
        }
        for (const char* gas : c.absent)
            EXPECT_FALSE(named.count(gas)) << gas << " in " << Describe(explanation);
        std::set<std::string> kinds;
        for (const Verdict& v : explanation.verdicts)
            kinds.insert(v.kind);
        EXPECT_EQ(kinds, std::set<std::string>(c.verdicts.begin(), c.verdicts.end())) << Describe(explanation);
        // No main peak is left to the ions.
        for (int mass : explanation.unexplained)
            ADD_FAILURE() << "unexplained " << mass << " in " << Describe(explanation);
    }
}

// Ar++/Ar+ hangs on the electron energy: the library's 15%, and the 2 to 4%
// a real air scan reads (airdemo.sac). Either way argon is one gas, set by
// its 40, with no leftover Ar+ ion beside it and nothing unexplained at 20.
TEST_F(Mixtures, ArgonsDoublyChargedIonTakes20AndNoLeftoverIonDoes)
{
    const std::vector<double> doublyCharged = {0.15, 0.025};
    for (const double share : doublyCharged) {
        SCOPED_TRACE(share);
        SyntheticScan scan(1, 100);
        const Composition ar = *ResolveAtoms(table, {{"Ar", 1}});
        scan.AddIonAtHeight(table, ar, 1e-8, 1).AddIonAtHeight(table, ar, share * 1e-8, 2);
        const ScanExplanation explanation = Explain(scan.AddNoise(1e-13).Round(3).Unit("Torr").Spectrum());
        ASSERT_FALSE(explanation.gases.empty());
        EXPECT_EQ(explanation.gases.front().formula, "Ar");
        const ExplainedMass* at20 = nullptr;
        for (const ExplainedMass& mass : explanation.masses)
            at20 = mass.mass == 20 ? &mass : at20;
        ASSERT_NE(at20, nullptr);
        ASSERT_FALSE(at20->contributions.empty());
        EXPECT_TRUE(at20->contributions.front().gas);
        EXPECT_EQ(explanation.gases[static_cast<std::size_t>(at20->contributions.front().species)].formula, "Ar");
        for (const ExplainedSpecies& ion : explanation.species)
            ADD_FAILURE() << "leftover " << IonText(table, ion.ion) << " at " << ion.mz << " " << ion.intensity;
        EXPECT_TRUE(explanation.unexplained.empty()) << explanation.unexplained.front();
    }
}

// What the gases leave at 26, where the noise hides the isotope peaks that
// would tell C2H2+ from CN+, is named as the ion a library gas gives
// (ethylene's, ethane's, propane's C2H2+), not the simpler CN+.
TEST_F(Mixtures, ALeftoverIonThatFitsAsWellIsNamedAsTheOneALibraryGasGives)
{
    SyntheticScan scan(1, 60);
    for (const GasFragment& fragment : Entry("N2").fragments)
        scan.AddIonAtHeight(table, *ResolveAtoms(table, fragment.atoms), 1e-8 * fragment.intensity / 100.0, fragment.charge);
    scan.AddIonAtHeight(table, *ResolveAtoms(table, {{"C", 2}, {"H", 2}}), 2e-11);
    const ScanExplanation explanation = Explain(scan.AddNoise(2e-13).Round(3).Unit("Torr").Spectrum());
    const auto at26 = std::find_if(explanation.species.begin(), explanation.species.end(),
                                   [](const ExplainedSpecies& s) { return s.mz == 26; });
    ASSERT_NE(at26, explanation.species.end()) << Describe(explanation);
    EXPECT_EQ(FormulaText(table, at26->ion.composition), "H2C2");
    std::vector<std::string> alternatives;
    for (const Ion& ion : at26->alternatives)
        alternatives.push_back(FormulaText(table, ion.composition));
    EXPECT_NE(std::find(alternatives.begin(), alternatives.end(), "CN"), alternatives.end())
        << ::testing::PrintToString(alternatives);
}

// N2 and CO share 28; 14 speaks for N2 and 12 for CO. A peak at 28 whose 12
// and 14 both read nothing (test.sac's last scan) is neither decided,
// whatever the fit preferred.
TEST_F(Mixtures, AMassWhoseReadingSpeaksForTheRivalLeavesTheChoiceOpen)
{
    struct Case {
        const char* name;
        MeasuredSpectrum scan;
        bool decided;
    };
    MeasuredSpectrum quadstar;
    const bool real = ReadMeasuredSpectrumFile(std::string(MOLVANE_REAL_SCANS_DIR) + "/quadstar-sac/test.sac", quadstar).ok;
    std::vector<Case> cases = {
        {"CO with its fragments", Mixture({{"CO", 2e-8}, {"H2O", 5e-9}}), true},
        {"N2 with its fragments", Mixture({{"N2", 2e-8}, {"H2O", 5e-9}}), true},
    };
    if (real)
        cases.push_back({"test.sac", quadstar, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanExplanation explanation = Explain(c.scan);
        const auto at28 = std::find_if(explanation.gases.begin(), explanation.gases.end(),
                                       [](const ExplainedGas& gas) { return gas.mz == 28; });
        ASSERT_NE(at28, explanation.gases.end()) << Describe(explanation);
        const std::string evidence = GasEvidenceText(*at28);
        if (c.decided) {
            EXPECT_TRUE(at28->contradictedBy.empty()) << evidence;
            EXPECT_TRUE(!at28->decidedBy.empty() || !at28->alternatives.empty()) << evidence;
        } else {
            // Said not to be decided, with the masses on each side, or given as alternatives.
            EXPECT_TRUE(!at28->contradictedBy.empty() || !at28->alternatives.empty()) << evidence;
            EXPECT_EQ(evidence.find("decided by"), std::string::npos) << evidence;
        }
    }
}

TEST_F(Mixtures, ASaturatedMainPeakMakesItsGasALowerBoundFloredByItsIsotopes)
{
    MeasuredSpectrum scan = Mixture({{"Ar", 1e-6}, {"H2O", 2e-8}});
    const double full = scan.intensity[40] / 20.0;  // the detector's range, far below argon's peak
    scan.intensity[40] = full;
    scan.overflowed[40] = true;
    const ScanExplanation explanation = Explain(scan);
    const auto named = Named(explanation);
    ASSERT_TRUE(named.count("Ar")) << Describe(explanation);
    EXPECT_TRUE(named.at("Ar")->lowerBound);
    EXPECT_EQ(explanation.saturated, std::vector<int>{40});
    EXPECT_TRUE(Has(explanation, "saturated"));
    // 36, 38 and Ar++ at 20 say how much argon there is: far above the range.
    EXPECT_GT(named.at("Ar")->intensity, 10.0 * full);
    EXPECT_TRUE(explanation.unexplained.empty()) << Describe(explanation);
}

}  // namespace
}  // namespace molvane

namespace molvane {
namespace {

// Real scans, where this machine has them, named as a chemist would.
TEST_F(Mixtures, RealScansNameTheGasesAChemistWould)
{
    const std::string real = MOLVANE_REAL_SCANS_DIR;
    struct Case {
        const char* file;
        std::vector<const char*> first;  // the gases in order of pressure, from the first
        std::vector<const char*> among;  // further gases named
        std::vector<const char*> verdicts;
        bool lowerBound;
    };
    const std::vector<Case> cases = {
        {"pv-massspec-dat/1_FC_1E-4.dat", {"N2", "O2"}, {"Ar", "H2O"}, {"air-leak"}, false},
        {"pv-massspec-dat/1_SEM_5E-6.dat", {"N2", "O2"}, {"Ar", "H2O"}, {"air-leak"}, false},
        {"quadstar-sac/airdemo.sac", {"Ar"}, {}, {}, false},
        {"quadstar-sac/test.sac", {"Ar"}, {}, {"saturated"}, true},
        {"srs-ascii/rga-massscan-test.txt", {"H2"}, {"CO2", "H2O"}, {"hydrogen"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MeasuredSpectrum scan;
        const SpectrumReadResult read = ReadMeasuredSpectrumFile(real + "/" + c.file, scan);
        if (!read.ok && !std::filesystem::exists(real + "/" + c.file))
            GTEST_SKIP() << "no real scans here";
        ASSERT_TRUE(read.ok) << read.message;
        const ScanExplanation explanation = Explain(scan);
        ASSERT_GE(explanation.gases.size(), c.first.size()) << Describe(explanation);
        for (std::size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(explanation.gases[i].formula, c.first[i]) << Describe(explanation);
        const auto named = Named(explanation);
        for (const char* gas : c.among)
            EXPECT_TRUE(named.count(gas)) << gas << " in " << Describe(explanation);
        for (const char* kind : c.verdicts)
            EXPECT_TRUE(Has(explanation, kind)) << kind << " in " << Describe(explanation);
        EXPECT_EQ(explanation.gases.front().lowerBound, c.lowerBound);
        // No ion a chemist would laugh at is left.
        for (const ExplainedSpecies& ion : explanation.species)
            EXPECT_TRUE(ValenceRule(table).Possible(ion.ion.composition)) << FormulaText(table, ion.ion.composition);
    }
    // The SRS scan: after hydrogen, CO or N2 (told apart by 12 and 14, or said not to be).
    MeasuredSpectrum srs;
    if (ReadMeasuredSpectrumFile(real + "/srs-ascii/rga-massscan-test.txt", srs).ok) {
        const ScanExplanation explanation = Explain(srs);
        ASSERT_GE(explanation.gases.size(), 2u);
        const ExplainedGas& second = explanation.gases[1];
        EXPECT_TRUE(second.formula == "CO" || second.formula == "N2") << Describe(explanation);
        EXPECT_TRUE(!second.decidedBy.empty() || !second.alternatives.empty()) << Describe(explanation);
    }
}

}  // namespace
}  // namespace molvane

namespace molvane {
namespace {

// Verdicts from the gases found, as a table: each needs its evidence.
TEST_F(Gases, VerdictsNeedTheirEvidence)
{
    const auto gas = [](const char* formula, double pressure) {
        ExplainedGas g;
        g.name = formula;
        g.formula = formula;
        g.pressure = pressure;
        return g;
    };
    const auto family = [this](const char* name, double pressure) {
        ExplainedGas g;
        g.name = library.Find(name) != nullptr ? library.Find(name)->name : name;
        g.pressure = pressure;
        return g;
    };
    struct Case {
        const char* name;
        std::vector<ExplainedGas> gases;
        std::vector<int> saturated;
        std::vector<std::string> kinds;
    };
    const std::vector<Case> cases = {
        {"air", {gas("N2", 78), gas("O2", 21), gas("Ar", 0.93)}, {}, {"air-leak"}},
        {"air with O2 eaten by a filament", {gas("N2", 78), gas("O2", 5), gas("Ar", 0.93)}, {}, {"air-leak"}},
        {"nitrogen purge", {gas("N2", 99), gas("H2O", 1)}, {}, {}},
        {"nitrogen and oxygen, no argon", {gas("N2", 78), gas("O2", 21)}, {}, {}},
        {"argon three times air's", {gas("N2", 78), gas("O2", 21), gas("Ar", 2.8)}, {}, {}},
        {"too much oxygen for air", {gas("N2", 50), gas("O2", 50), gas("Ar", 0.6)}, {}, {}},
        {"unbaked", {gas("H2O", 60), gas("N2", 30), gas("H2", 10)}, {}, {"water"}},
        {"water first but not dominant", {gas("H2O", 35), gas("N2", 33), gas("H2", 32)}, {}, {}},
        {"baked", {gas("H2", 70), gas("CO", 20), gas("H2O", 10)}, {}, {"hydrogen"}},
        {"helium spray", {gas("N2", 60), gas("He", 40)}, {}, {"helium"}},
        {"saturated", {gas("Ar", 100)}, {40}, {"saturated"}},
        {"pump oil", {gas("H2O", 80), family("mineral oil", 20)}, {}, {"water", "hydrocarbons"}},
        {"pump fluid", {gas("H2O", 80), family("perfluoropolyether", 20)}, {}, {"water", "fluorocarbons"}},
        {"silicone", {gas("H2", 90), family("silicone", 10)}, {}, {"hydrogen", "silicone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanExplanation explanation;
        explanation.gases = c.gases;
        double total = 0.0;
        for (const ExplainedGas& g : explanation.gases)
            total += g.pressure;
        for (ExplainedGas& g : explanation.gases)
            g.pressureShare = g.pressure / total;
        explanation.saturated = c.saturated;
        std::vector<std::string> kinds;
        for (const Verdict& v : JudgeScan(explanation, library)) {
            kinds.push_back(v.kind);
            EXPECT_NE(v.text.find(':'), std::string::npos) << v.text;  // a statement, then its numbers
        }
        EXPECT_EQ(kinds, c.kinds);
    }
    ScanExplanation air;
    air.gases = {gas("N2", 78), gas("O2", 21), gas("Ar", 0.93)};
    EXPECT_EQ(JudgeScan(air, library).front().text, "Air leak: N2/O2 3.7, Ar/N2 0.012");
}

}  // namespace
}  // namespace molvane

namespace molvane {
namespace {

TEST_F(Mixtures, AGasIsNamedOnlyFromInsideTheScanAndFromTheSelectedElements)
{
    // SF6's strongest fragment, SF5+ at 127, lies beyond a 1-100 scan: its
    // lighter fragments there never make it a gas of the scan.
    const MeasuredSpectrum sf6 = Mixture({{"N2", 5e-7}, {"SF6", 5e-7}}, 1e-12, 100);
    const ScanExplanation outside = Explain(sf6);
    EXPECT_FALSE(Named(outside).count("SF6")) << Describe(outside);
    EXPECT_TRUE(Named(outside).count("N2")) << Describe(outside);
    const ScanExplanation inside = Explain(Mixture({{"N2", 5e-7}, {"SF6", 5e-7}}, 1e-12, 150));
    EXPECT_TRUE(Named(inside).count("SF6")) << Describe(inside);

    // With H, C, N, O and Ar selected, helium is no gas of the scan.
    const MeasuredSpectrum spray = Mixture({{"N2", 6e-7}, {"O2", 1.6e-7}, {"Ar", 7e-9}, {"He", 2e-7}});
    ASSERT_TRUE(table.SelectSymbols({"H", "C", "N", "O", "Ar"}));
    ExplainOptions options;
    options.maxAtoms = 4;
    options.gases = &library;
    const ScanExplanation selected = ExplainScan(table, spray, options);
    EXPECT_FALSE(Named(selected).count("He")) << Describe(selected);
    EXPECT_TRUE(Named(selected).count("O2")) << Describe(selected);
    EXPECT_EQ(selected.unexplained, std::vector<int>{4}) << Describe(selected);
}

}  // namespace
}  // namespace molvane

namespace molvane {
namespace {

TEST_F(Gases, AnIonFitThatStopsAtItsLimitSaysSo)
{
    // Seventy hydrocarbon ions at masses 48 to 186, each a peak of its own:
    // more than the 64 ions the fit may take.
    SyntheticScan scan(1, 200);
    for (int mass = 48; mass <= 186; mass += 2) {
        const std::string formula = "C" + std::to_string(mass / 12) + "H" + std::to_string(mass % 12);
        scan.AddIonAtHeight(table, Formula(table, formula), 1e-9 * (1 + mass % 5));
    }
    ASSERT_TRUE(table.SelectSymbols({"C", "H"}));
    ExplainOptions options;
    options.maxAtoms = 30;
    const ScanExplanation explanation = ExplainScan(table, scan.AddNoise(1e-14).Round(3).Spectrum(), options);
    EXPECT_EQ(explanation.speciesLimit, 64);
    EXPECT_EQ(explanation.species.size(), 64u);
    EXPECT_TRUE(explanation.speciesCapped);
    EXPECT_FALSE(explanation.unexplained.empty());
    ExplainSource source;
    source.options = options;
    EXPECT_NE(BuildExplainReport(table, source, explanation)
                  .find("The ion fit stopped at its limit of 64 ions with masses still unexplained"),
              std::string::npos);
}

}  // namespace
}  // namespace molvane
