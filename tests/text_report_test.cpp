#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <utility>

#include "analysis/gas_library.h"
#include "document/peak_analysis.h"
#include "document/text_report.h"
#include "element_data/element_table.h"
#include "search_oracle.h"
#include "synthetic_scan.h"
#include "test_support.h"

namespace molvane {
namespace {

using testing::ScanOf;
using testing::TemporaryFolder;
using testing::WriteBytes;

std::vector<std::string> Lines(const std::string& report)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < report.size()) {
        const std::size_t end = report.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "line without CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(report.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class Report : public ::testing::Test {
protected:
    void Select(std::initializer_list<std::string_view> symbols)
    {
        ASSERT_TRUE(testing::SelectOnly(table, std::vector<std::string>(symbols.begin(), symbols.end())));
    }

    RecordingMessageSink messages;
    ElementTable table{messages};
    PeakAnalysis document{table};
};

TEST_F(Report, NewDocumentStartsWithTheElementList)
{
    EXPECT_EQ(document.displayMode, kElementList);
    EXPECT_EQ(document.results.resultCount, 0);
    EXPECT_EQ(document.centralPeak, 20);
    EXPECT_EQ(document.maxAtoms, 10);
    EXPECT_EQ(document.accuracy, 1);
    EXPECT_EQ(document.showUnused, 0);
    EXPECT_EQ(document.fontHeight, 15);
}

TEST_F(Report, ElementListLines)
{
    Select({"O ", "H "});
    EXPECT_EQ(Lines(document.TextReport()), (std::vector<std::string>{
                                                "   1  H      1   100.0%",
                                                "   8  O     16    99.8%    18     0.2%",
                                            }));
    document.accuracy = 2;  // deuterium's 0.015 % now shows
    // 99.985 and 0.015 are stored a little below their halves, and round down.
    EXPECT_EQ(Lines(document.TextReport())[0], "   1  H      1    99.98%     2     0.01%");
    document.accuracy = 0;
    EXPECT_EQ(Lines(document.TextReport())[1], "   8  O     16   100.%");
    document.accuracy = 4;
    EXPECT_EQ(Lines(document.TextReport())[1], "   8  O     16    99.7620%    18     0.2000%    17     0.0380%");
}

TEST_F(Report, ElementListSelectionAndUnused)
{
    Select({});
    EXPECT_EQ(document.TextReport(), "");
    document.showUnused = 1;
    EXPECT_EQ(Lines(document.TextReport()).size(), 91u);

    // An element none of whose isotopes is above the threshold.
    table.Slot(1).isotopes[0].abundance = 0.01;
    table.Slot(1).isotopes[1].abundance = 0.0;
    EXPECT_EQ(Lines(document.TextReport())[0], "   1  H ");
}

TEST_F(Report, SolutionsLines)
{
    Select({"H ", "C ", "N ", "O "});
    document.centralPeak = 28;
    document.maxAtoms = 4;
    ASSERT_EQ(document.RunAnalysis(), SearchStatus::Done);
    EXPECT_EQ(document.displayMode, kSolutions);
    EXPECT_EQ(document.TextReport(),
              "   1  H    2  C    1  N    1\r\n"
              "   1  28    98.5%  29     1.5%\r\n"
              "   2  C    1  O    1\r\n"
              "   2  28    98.7%  29     1.1%  30     0.2%\r\n"
              "   3  N    2\r\n"
              "   3  28    99.3%  29     0.7%\r\n");
}

TEST_F(Report, RankedLinesShowTheMisfitAgainstTheNoiseAndMarkTies)
{
    Select({"H ", "C ", "N ", "O "});
    document.centralPeak = 28;
    document.maxAtoms = 4;
    // Carbon monoxide; its smallest value, 1e-13, is the noise floor.
    document.SetSpectrum(ScanOf({{27, 1e-13}, {28, 1e-9}, {29, 1.14e-11}, {30, 2.1e-12}}), "co.csv");
    ASSERT_EQ(document.RunAnalysis(), SearchStatus::Done);
    EXPECT_EQ(document.TextReport(),
              "   1  C    1  O    1  Match  99.99%  misfit 1.4 x noise\r\n"
              "   1  28    98.7%  29     1.1%  30     0.2%\r\n"
              "   2  H    2  C    1  N    1  Match  99.58%  misfit 42.0 x noise\r\n"
              "   2  28    98.5%  29     1.5%\r\n"
              "   3  N    2  Match  99.55%  misfit 45.2 x noise\r\n"
              "   3  28    99.3%  29     0.7%\r\n"
              "Ranked against co.csv: all 3 compositions scored.\r\n");

    // A floor above 29 and 30: nothing tells the three apart, and each says so.
    document.noiseFloor = 2e-11;
    document.RunAnalysis();
    EXPECT_EQ(document.TextReport(),
              "   1  H    2  C    1  N    1  Match 100.00%  misfit 0.0 x noise  indistinguishable\r\n"
              "   1  28    98.5%  29     1.5%\r\n"
              "   2  C    1  O    1  Match 100.00%  misfit 0.0 x noise  indistinguishable\r\n"
              "   2  28    98.7%  29     1.1%  30     0.2%\r\n"
              "   3  N    2  Match 100.00%  misfit 0.0 x noise  indistinguishable\r\n"
              "   3  28    99.3%  29     0.7%\r\n"
              "Ranked against co.csv: all 3 compositions scored. Results marked indistinguishable fit as well as "
              "the best, to within two noise floors.\r\n");
}

// What the scan cannot tell apart is listed with the ions a library gas
// gives first: a chemist reads water at 18 before NH4+, which no gas gives.
// The misfits, the marks and the rest of the order stay as they were.
TEST_F(Report, IonsOfLibraryGasesLeadTheResultsTheScanCannotTellApart)
{
    Select({"H ", "N ", "O "});
    document.centralPeak = 18;
    document.maxAtoms = 5;
    document.possibleOnly = true;
    struct Case {
        bool library;
        double noiseFloor;  // 0: the scan's smallest reading
        std::vector<std::string> order;
    };
    // 19 reads 0.4% of 18, as NH4+ would put there, where water puts 0.1%: NH4+ fits
    // better. Within a floor of 2e-11 the two tie; with the
    // scan's own floor (1e-12) 19 tells them apart, and the fit decides.
    const Case cases[] = {
        {false, 2e-11, {"H    4  N    1", "H    2  O    1"}},
        {true, 2e-11, {"H    2  O    1", "H    4  N    1"}},
        {true, 0.0, {"H    4  N    1", "H    2  O    1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        document.ionGases = c.library ? std::make_shared<const IonGasIndex>(BuiltInGasLibrary()) : nullptr;
        document.noiseFloor = c.noiseFloor;
        document.SetSpectrum(ScanOf({{17, 1e-12}, {18, 1e-8}, {19, 4e-11}, {20, 1e-12}}), "water.csv");
        ASSERT_EQ(document.RunAnalysis(), SearchStatus::Done);
        std::vector<std::string> order;
        for (const std::string& line : Lines(document.TextReport())) {
            if (line.find("Match") != std::string::npos) {
                order.push_back(line.substr(6, 14));
                EXPECT_EQ(line.find("indistinguishable") != std::string::npos, c.noiseFloor > 0.0) << line;
            }
        }
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(Report, CandidatesOfAScanOpenWithTheirSettingsAndNameTheGasesOfEachIon)
{
    Select({"H ", "C ", "N ", "O "});
    document.centralPeak = 28;
    document.maxAtoms = 4;
    document.settingsLine = true;
    document.ionGases = std::make_shared<const IonGasIndex>(BuiltInGasLibrary());
    document.SetSpectrum(testing::SyntheticScan({{27, 1e-13}, {28, 1e-9}, {29, 1.14e-11}, {30, 2.1e-12}}).Unit("A").Spectrum(),
                         "co.csv");
    ASSERT_EQ(document.RunAnalysis(), SearchStatus::Done);
    // CO+ is carbon monoxide's parent ion and a fragment of carbon dioxide,
    // methanol and ethanol (9.8, 4.6 and 3 of 100 in resources/gases.txt);
    // H2CN+ is no library gas's.
    EXPECT_EQ(document.TextReport(),
              "Mass 28, at most 4 atoms; elements: H C N O; chemically possible only: off; scan: co.csv (scan 1 of 1); "
              "noise floor 1.00E-13 A\r\n"
              "   1  C    1  O    1  Match  99.99%  misfit 1.4 x noise  CO+ (carbon monoxide; fragment of CO2, CH4O, C2H6O)\r\n"
              "   1  28    98.7%  29     1.1%  30     0.2%\r\n"
              "   2  H    2  C    1  N    1  Match  99.58%  misfit 42.0 x noise\r\n"
              "   2  28    98.5%  29     1.5%\r\n"
              "   3  N    2  Match  99.55%  misfit 45.2 x noise  N2+ (nitrogen; fragment of N2O)\r\n"
              "   3  28    99.3%  29     0.7%\r\n"
              "Ranked against co.csv: all 3 compositions scored.\r\n");

    // Before any spectrum the line has neither scan nor floor; a selection given by the user is listed, a long one counted.
    document.ClearSpectrum();
    document.possibleOnly = true;
    document.maxAtoms = 1;
    EXPECT_EQ(Lines(document.TextReport()).front(), "Mass 28, at most 1 atom; elements: H C N O; chemically possible only: on");
    std::vector<std::string> many;
    for (const char* symbol : {"H", "He", "C", "N", "O", "F", "Ne", "Si", "P", "S", "Cl", "Ar", "Kr"})
        many.emplace_back(symbol);
    ASSERT_TRUE(testing::SelectOnly(table, many));
    EXPECT_EQ(Lines(document.TextReport()).front(), "Mass 28, at most 1 atom; elements: 13 selected; chemically possible only: on");
    table.selectionGiven = false;
    EXPECT_EQ(Lines(document.TextReport()).front(),
              "Mass 28, at most 1 atom; elements: default selection; chemically possible only: on");
    document.vacuumByDefault = true;
    EXPECT_EQ(Lines(document.TextReport()).front(),
              "Mass 28, at most 1 atom; elements: default selection (H He C N O F Ne Si P S Cl Ar Kr Xe); "
              "chemically possible only: on");
}

TEST_F(Report, PatternsPastTheLastBinSayHowMuchIsMissing)
{
    Select({"H ", "C ", "Br"});
    document.maxAtoms = 8;
    document.centralPeak = 498;
    ASSERT_EQ(document.RunAnalysis(), SearchStatus::Done);
    const std::vector<std::string> lines = Lines(document.TextReport());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "   1  C    2  Br   6");
    EXPECT_EQ(lines[1], "   1 498     1.7%>499    98.3%");

    // A composition wholly past the end no longer shows an empty pattern.
    document.centralPeak = 500;
    document.maxAtoms = 10;
    ASSERT_EQ(document.RunAnalysis(), SearchStatus::Done);
    const std::vector<std::string> heavy = Lines(document.TextReport());
    ASSERT_FALSE(heavy.empty());
    EXPECT_EQ(heavy[1], "   1>499   100.0%");
}

TEST_F(Report, SetCenterWithoutAPositivePeakChangesNothing)
{
    Select({"H ", "O "});
    document.centralPeak = 18;
    document.RunAnalysis();
    const std::string before = document.TextReport();
    document.centralPeak = 0;
    EXPECT_EQ(document.RunAnalysis(), SearchStatus::Done);
    document.centralPeak = -5;
    EXPECT_EQ(document.RunAnalysis(), SearchStatus::Done);
    EXPECT_EQ(document.displayMode, kSolutions);
    EXPECT_EQ(document.TextReport(), before);

    document.centralPeak = kMaxCentralPeak + 1;
    EXPECT_EQ(document.RunAnalysis(), SearchStatus::PeakTooLarge);
    EXPECT_EQ(document.TextReport(), before);
}

TEST_F(Report, NoResultsWriteAnEmptyReport)
{
    Select({"He"});
    document.centralPeak = 5;
    document.RunAnalysis();
    EXPECT_EQ(document.displayMode, kSolutions);
    EXPECT_EQ(document.TextReport(), "");
    document.displayMode = 7;
    EXPECT_EQ(document.TextReport(), "");
}

TEST_F(Report, LargeNumbersBecomeOverflowText)
{
    document.centralPeak = 200;  // every element selected
    document.maxAtoms = 6;
    document.RunAnalysis();
    ASSERT_EQ(document.results.resultCount, 1023);
    const std::vector<std::string> lines = Lines(document.TextReport());
    ASSERT_EQ(lines.size(), 2046u);
    EXPECT_EQ(lines[2 * 998].substr(0, 6), " 999  ");
    EXPECT_EQ(lines[2 * 999].substr(0, 6), "over  ");  // result 1000
    EXPECT_EQ(lines[2 * 999 + 1].substr(0, 4), "over");

    Select({"H "});
    document.centralPeak = 1000;
    document.maxAtoms = 1000;
    document.RunAnalysis();
    // Every molecule of H1000 lies past the last bin, and the line says so.
    EXPECT_EQ(document.TextReport(), "   1  H over\r\n   1>499   100.0%\r\n");
}

// Written to a stream as it is made, in pieces, the report is the same text:
// a full list of results (far more than a piece), a ranked one with its last
// line, the element list, and nothing.
TEST_F(Report, WrittenToAStreamItIsTheSameText)
{
    const auto written = [this] {
        std::ostringstream out;
        EXPECT_TRUE(WriteTextReport(document, out));
        return out.str();
    };
    document.centralPeak = 300;
    document.maxAtoms = 10;
    document.RunAnalysis();
    ASSERT_EQ(document.results.resultCount, 1023);
    EXPECT_GT(document.TextReport().size(), 100'000u);
    EXPECT_EQ(written(), document.TextReport());

    document.maxAtoms = 4;
    document.SetSpectrum(ScanOf({{300, 1e-9}}), "lone.csv");
    ASSERT_TRUE(document.Ranked());
    EXPECT_EQ(written(), document.TextReport());

    document.displayMode = kElementList;
    EXPECT_EQ(written(), document.TextReport());
    document.displayMode = 7;
    EXPECT_EQ(written(), "");

    std::ostringstream failed;
    failed.setstate(std::ios::badbit);
    document.displayMode = kElementList;
    EXPECT_FALSE(WriteTextReport(document, failed));
}

TEST_F(Report, ElementListLoadsBackAsIsotopeListAndSelection)
{
    TemporaryFolder folder;
    document.showUnused = 1;
    document.accuracy = 4;
    WriteBytes(folder / "report.txt", document.TextReport());

    RecordingMessageSink otherMessages;
    ElementTable reloaded(otherMessages);
    ASSERT_TRUE(reloaded.LoadIsotopeList(folder / "report.txt"));
    ASSERT_EQ(reloaded.elementCount, table.elementCount);
    EXPECT_EQ(reloaded.maxIsotopeCount, table.maxIsotopeCount);
    for (int slot = 1; slot < table.elementCount; ++slot) {
        EXPECT_EQ(reloaded.Slot(slot).symbol, table.Slot(slot).symbol);
        EXPECT_EQ(reloaded.Slot(slot).atomicNumber, table.Slot(slot).atomicNumber);
        for (int i = 0; i < kIsotopeCapacity; ++i) {
            EXPECT_EQ(reloaded.Slot(slot).isotopes[i].massNumber, table.Slot(slot).isotopes[i].massNumber);
            EXPECT_EQ(reloaded.Slot(slot).isotopes[i].abundance, table.Slot(slot).isotopes[i].abundance);
        }
    }

    // Opened as a document, the report selects exactly what it lists.
    Select({"C ", "Fe"});
    document.showUnused = 0;
    WriteBytes(folder / "two.txt", document.TextReport());
    Select({"H "});
    FileReader file(folder / "two.txt");
    EXPECT_TRUE(document.ReadSelection(file));
    EXPECT_EQ(table.SelectedCount(), 2);
    EXPECT_TRUE(table.Slot(table.FindBySymbol("Fe")).selected);
}

TEST_F(Report, StoredResultsAreShownAgainstTheTableAsItStands)
{
    Select({"H ", "O "});
    document.centralPeak = 18;
    document.maxAtoms = 3;
    document.RunAnalysis();
    Select({"He"});  // a later selection does not change stored results
    EXPECT_EQ(Lines(document.TextReport())[0], "   1  H    2  O    1");
}

}  // namespace
}  // namespace molvane
