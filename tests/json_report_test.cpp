// The JSON of a peak analysis and of a scan's explanation: laid out as the
// library dumps the same values, the same whether kept or streamed, and
// text that is not UTF-8 replaced as the library replaces it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/measured_spectrum.h"
#include "analysis/scan_explain.h"
#include "document/json_report.h"
#include "document/peak_analysis.h"
#include "test_support.h"

namespace molvane {
namespace {

using Tree = nlohmann::ordered_json;

// U+FFFD in UTF-8, what a byte that is not UTF-8 becomes.
constexpr const char* kReplaced = "\xef\xbf\xbd";

// The text as the library lays out what it parses from it.
std::string Relaid(const std::string& text)
{
    return Tree::parse(text).dump(2, ' ', false, Tree::error_handler_t::replace) + "\n";
}

// Equal texts, or where they part, briefly: a whole report is some 1 MB.
::testing::AssertionResult SameText(const std::string& written, const std::string& expected)
{
    if (written == expected)
        return ::testing::AssertionSuccess();
    const auto parting = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
    const std::size_t at = static_cast<std::size_t>(parting.first - written.begin());
    const std::size_t from = at < 80 ? 0 : at - 80;
    return ::testing::AssertionFailure() << "they part at byte " << at << ":\n"
                                         << written.substr(from, 160) << "\n--- instead of ---\n"
                                         << expected.substr(from, 160);
}

struct Peak {
    RecordingMessageSink messages;
    std::unique_ptr<ElementTable> table = std::make_unique<ElementTable>(messages);
    PeakAnalysis document{*table};

    void Select(const std::vector<std::string>& symbols) { ASSERT_TRUE(table->SelectSymbols(symbols)); }
    void Rank(const std::string& spectrumText, const std::string& name)
    {
        MeasuredSpectrum spectrum;
        ASSERT_TRUE(ParseMeasuredSpectrum(spectrumText, spectrum).ok);
        document.SetSpectrum(spectrum, name);
    }
    void Search(int peak, int maxAtoms, int accuracy = 1)
    {
        document.centralPeak = peak;
        document.maxAtoms = maxAtoms;
        document.accuracy = accuracy;
        ASSERT_EQ(document.RunAnalysis(), SearchStatus::Done);
    }
};

// Cases with scores and unscored nulls, two elements that share a symbol
// (one object member, its first place, its last count), a symbol that needs
// escaping, a full list of 1023 rows past many passes of the stream, and the
// element lists.
TEST(JsonReport, PeakJsonIsLaidOutAsTheLibraryDumpsIt)
{
    testing::TemporaryFolder folder;
    const std::string oddList = "odd\xc3.txt";
    testing::WriteBytes(oddList,
                        "1 H 1 99.985 2 0.015\n6 C 12 98.9 13 1.1\n7 C 14 99.6 15 0.4\n8 O\" 16 99.762 17 0.038 18 0.2\n");
    const std::string carbonMonoxide = "27 1e-12\n28 1e-9\n29 1.1e-11\n30 2e-12\n";

    struct Case {
        const char* name;
        std::function<void(Peak&)> setUp;
        std::string holds;  // a piece of the text, where it matters
    };
    const std::vector<Case> cases = {
        {"HCNO at 28, accuracy 4",
         [](Peak& p) {
             p.Select({"H", "C", "N", "O"});
             p.Search(28, 4, 4);
         },
         "\"formula\": \"H2CN\""},
        {"every element at 100", [](Peak& p) { p.Search(100, 5); }, "\"peak\": 100,"},
        {"a full list", [](Peak& p) { p.Search(300, 10); }, "\"cut\": true"},
        {"ranked",
         [&](Peak& p) {
             p.Select({"H", "C", "N", "O"});
             p.Rank(carbonMonoxide, "co.csv");
             p.Search(28, 6);
         },
         "\"indistinguishable\": "},
        {"ranked, nothing measured at the peak",
         [](Peak& p) {
             p.Select({"H", "C", "N", "O"});
             p.Rank("27 1e-9\n29 1e-10\n", "elsewhere.txt");
             p.Search(28, 4);
         },
         "\"score\": null"},
        {"ranked against a spectrum whose name is not UTF-8",
         [&](Peak& p) {
             p.Select({"C", "O"});
             p.Rank(carbonMonoxide, "co\xe9.csv");
             p.Search(28, 2);
         },
         std::string("\"spectrum\": \"co") + kReplaced + ".csv\""},
        {"a shared symbol, one that needs escaping, a list name that is not UTF-8",
         [&](Peak& p) {
             ASSERT_TRUE(p.table->LoadIsotopeList(oddList));
             p.Search(28, 4);
         },
         std::string("\"isotopeList\": \"odd") + kReplaced + ".txt\""},
        {"no result",
         [](Peak& p) {
             p.Select({"C"});
             p.Search(13, 10);
         },
         "\"results\": [],"},
        {"element list", [](Peak& p) { p.Select({"O", "H"}); }, "\"name\": \"Hydrogen\""},
        {"element list with the unused",
         [](Peak& p) {
             p.Select({"Fe"});
             p.document.showUnused = 1;
         },
         "\"selected\": false"},
        {"element list of a list whose name is not UTF-8",
         [&](Peak& p) { ASSERT_TRUE(p.table->LoadIsotopeList(oddList)); },
         "\"symbol\": \"O\\\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peak kept;
        c.setUp(kept);
        const std::string text = BuildPeakJson(kept.document);
        EXPECT_TRUE(SameText(text, Relaid(text)));
        EXPECT_NE(text.find(c.holds), std::string::npos) << text.substr(0, 2000);

        std::ostringstream streamed;
        WritePeakJson(kept.document, streamed);
        EXPECT_TRUE(SameText(streamed.str(), text));

        // Patterns built row by row as they are written, as molvane-cli has them.
        Peak built;
        built.document.keepPatterns = false;
        c.setUp(built);
        EXPECT_TRUE(SameText(BuildPeakJson(built.document), text));
    }
}

TEST(JsonReport, ExplainJsonIsLaidOutAsTheLibraryDumpsIt)
{
    struct Case {
        const char* name;
        std::string scan;
        std::vector<std::string> elements;
        std::string fileName;
        bool withSpectrum;
        std::string holds;
    };
    // A peak list: 29 and 30 are not in it, yet N2's isotopes are fitted there.
    const std::string peakList = "14,1e-12\n27,1e-13\n28,1e-9\n31,1e-13\n32,1e-13\n";
    const std::vector<Case> cases = {
        {"masses not measured are null", peakList, {"N"}, "peaks.csv", true, "\"measured\": null"},
        {"a file name that is not UTF-8", peakList, {"N", "O"}, "sc\xff" "an.csv", true,
         std::string("\"file\": \"sc") + kReplaced + "an.csv\""},
        {"without the spectrum at hand", peakList, {"N"}, "peaks.csv", false, "\"format\": \"\""},
        {"nothing stands out", "1,1e-12\n2,1e-12\n3,1e-12\n", {"H"}, "flat.csv", true, "\"species\": [],"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessageSink messages;
        ElementTable table(messages);
        ASSERT_TRUE(table.SelectSymbols(c.elements));
        MeasuredSpectrum spectrum;
        ASSERT_TRUE(ParseMeasuredSpectrum(c.scan, spectrum).ok);
        ExplainSource source;
        source.fileName = c.fileName;
        source.options.maxAtoms = 2;
        const ScanExplanation explanation = ExplainScan(table, spectrum, source.options);
        if (c.withSpectrum)
            source.spectrum = &spectrum;
        const std::string text = BuildExplainJson(table, source, explanation);
        EXPECT_TRUE(SameText(text, Relaid(text)));
        EXPECT_NE(text.find(c.holds), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace molvane
