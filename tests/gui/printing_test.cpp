// Print, Print Preview and Print Setup: the view's drawing on a printer,
// printed to PDF and read back with pdftotext.
#include <map>
#include <regex>
#include <sstream>

#include <QMdiArea>
#include <QPrinter>
#include <QPrintPreviewWidget>
#include <QSignalSpy>

#include "gui_support.h"
#include "printed_pdf.h"
#include "shell/command_ids.h"

namespace molvane::testing {
namespace {

struct Word {
    double x = 0;
    double top = 0;
    std::string text;
};

// The words of page 1 with their positions in points, from pdftotext -bbox.
std::vector<Word> PdfWords(const std::string& pdf)
{
    const std::string html = PdfText(pdf, {"-bbox", "-f", "1", "-l", "1"});
    const std::regex pattern(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    std::vector<Word> words;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), pattern); it != std::sregex_iterator(); ++it)
        words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
    return words;
}

// The page's rows of text, top to bottom, each row's words left to right
// joined by one blank, keyed by the row's top in points.
std::map<double, std::string> PdfRows(const std::string& pdf)
{
    std::vector<Word> words = PdfWords(pdf);
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.x < b.x; });
    std::map<double, std::string> rows;
    for (const Word& word : words) {
        // Words of one row share their top within a point.
        auto row = rows.lower_bound(word.top - 1.0);
        if (row == rows.end() || row->first > word.top + 1.0)
            row = rows.emplace(word.top, "").first;
        row->second += (row->second.empty() ? "" : " ") + word.text;
    }
    return rows;
}

std::vector<std::string> RowTexts(const std::map<double, std::string>& rows)
{
    std::vector<std::string> texts;
    for (const auto& [top, text] : rows)
        texts.push_back(text);
    return texts;
}

// pdfinfo's "Pages:" and "Page size:" lines.
std::string PdfInfo(const std::string& pdf, const std::string& field)
{
    std::istringstream info(RunTool("pdfinfo", {QString::fromStdString(pdf)}));
    for (std::string line; std::getline(info, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return line.substr(line.find_first_not_of(' ', field.size() + 1));
    }
    return {};
}

class Printing : public ProgramTest {
protected:
    // The row height of the view's font on the screen, in hundredths of an
    // inch: the solutions are two rows per result.
    int ScreenRowHeight()
    {
        Trigger(ID_VIEW_SHOW_COMPOSITIONS);
        Settle();
        return ActiveView()->TotalSize().height / (2 * ActiveDocument().results.resultCount);
    }
};

TEST_F(Printing, PrintsBothDisplayModesOnOnePageAtTheScreenSize)
{
    StartWithSolutions();
    const std::string solutions = folder / "solutions.pdf";
    services.printDialogScripts.push_back(PrintToPdf(solutions));
    QTest::keySequence(frame, QKeySequence(Qt::CTRL | Qt::Key_P));
    ASSERT_EQ(services.printDialogsShown, 1);
    if (!HavePdfTools())
        GTEST_SKIP() << kNoPdfTools;
    const std::map<double, std::string> rows = PdfRows(solutions);
    // The composition rows and the pattern rows as the view draws them, the
    // light grey sums at the end; the same numbers as the text report.
    EXPECT_EQ(RowTexts(rows), (std::vector<std::string>{
                                  "1 H 2 C 1 N 1",
                                  "1 28 98.5% 29 1.5% 100.0%",
                                  "2 C 1 O 1",
                                  "2 28 98.7% 29 1.1% 30 0.2% 100.0%",
                                  "3 N 2",
                                  "3 28 99.3% 29 0.7% 100.0%",
                              }));
    EXPECT_EQ(PdfInfo(solutions, "Pages"), "1");
    KeepCopy(solutions, "print-solutions.pdf");

    // Rows are as far apart on paper as on the screen: 0.72 points to a
    // hundredth of an inch.
    ASSERT_GE(rows.size(), 2u);
    const double pitch = std::next(rows.begin())->first - rows.begin()->first;
    EXPECT_NEAR(pitch, ScreenRowHeight() * 0.72, 1.0);

    // Every element listed: far more rows than a page holds, and only the
    // first page prints.
    ActiveDocument().showUnused = 1;
    Trigger(ID_VIEW_SHOW_ELEMENTS);
    const std::string elements = folder / "elements.pdf";
    services.printDialogScripts.push_back(PrintToPdf(elements));
    Trigger(ID_FILE_PRINT);
    const std::vector<std::string> texts = RowTexts(PdfRows(elements));
    ASSERT_GT(texts.size(), 20u);
    EXPECT_LT(texts.size(), 91u);
    EXPECT_EQ(texts[0], "1 H Hydrogen 1 100.0% 100.0%");
    EXPECT_EQ(texts[7], "8 O Oxygen 16 99.8% 18 0.2% 100.0%");
    EXPECT_EQ(PdfInfo(elements, "Pages"), "1");
    KeepCopy(elements, "print-elements.pdf");

    // Printing draws like any drawing: the panes show what was printed.
    QApplication::processEvents();
    EXPECT_EQ(PaneText(ID_INDICATOR_MODE), "Element List Shown");
}

TEST_F(Printing, CancelledOrFailedPrintingWritesNothing)
{
    Start();
    const std::string path = folder / "cancelled.pdf";
    services.printDialogScripts.push_back([&](QPrinter& printer) {
        PrintToPdf(path)(printer);
        return false;
    });
    Trigger(ID_FILE_PRINT);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(services.messages.size() <= 2u);  // only the start-up messages
    const std::size_t before = services.messages.size();

    const std::string unwritable = folder / "missing/out.pdf";
    services.printDialogScripts.push_back(PrintToPdf(unwritable));
    Trigger(ID_FILE_PRINT);
    ASSERT_EQ(services.messages.size(), before + 1);
    EXPECT_EQ(services.messages.back(), unwritable + " could not be made.");
}

TEST_F(Printing, PrintSetupChoosesThePageForTheNextPrint)
{
    Start();
    // Available with no document window open, as in the main File menu.
    frame->MdiArea()->closeAllSubWindows();
    Flush();
    services.pageSetupScripts.push_back([](QPrinter& printer) {
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    Trigger(ID_FILE_PRINT_SETUP);
    EXPECT_EQ(services.pageSetupsShown, 1);

    Trigger(ID_FILE_NEW);
    const std::string path = folder / "landscape.pdf";
    services.printDialogScripts.push_back(PrintToPdf(path));
    Trigger(ID_FILE_PRINT);
    if (!HavePdfTools())
        GTEST_SKIP() << kNoPdfTools;
    // "Page size:      841.89 x 595.276 pts (A4)" or the letter size.
    const std::string size = PdfInfo(path, "Page size");
    double width = 0;
    double height = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%lf x %lf", &width, &height), 2) << size;
    EXPECT_GT(width, height) << size;
}

TEST_F(Printing, PreviewDrawsThePageInAPreviewWindow)
{
    StartWithSolutions();
    bool shown = false;
    int pages = 0;
    services.previewScript = [&](QWidget& preview) {
        shown = preview.isVisible();
        if (auto* pagesWidget = preview.findChild<QPrintPreviewWidget*>())
            pages = pagesWidget->pageCount();
        SaveScreenshot(preview, "print-preview.png");
    };
    Trigger(ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(services.previewsShown, 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(pages, 1);
}

}  // namespace
}  // namespace molvane::testing
