// The three kinds of document window through the frame's one interface:
// trend files open in a Trend window by their contents, a file's series
// opens from its Scan window and leads back to its scans, and Save, Print,
// Print Preview and the menus reach whichever window is active.
#include <filesystem>
#include <fstream>

#include <QDockWidget>
#include <QMdiArea>
#include <QMenu>
#include <QSignalSpy>

#include "document/qt/trend_plot.h"
#include "gui_support.h"
#include "printed_pdf.h"
#include "scan_fixtures.h"
#include "shell/child_frame.h"

namespace molvane::testing {
namespace {

const std::string kFixtures = MOLVANE_SCAN_FIXTURES;

QStringList MenuTitles(const CMainFrame& frame)
{
    QStringList titles;
    for (const QMenu* menu : frame.CurrentMenus())
        titles << menu->title();
    return titles;
}

class DocumentWindows : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        WriteBytes(folder / "ElementsUsed.dat", "1\r\n6\r\n7\r\n8\r\n18\r\n");
        WriteBytes(folder / "air.csv", AirLeakScan());
    }

    // A fixture copied under a name that says nothing of its kind: the window is chosen by content.
    std::string Copy(const std::string& fixture, const std::string& name)
    {
        const std::string path = folder / name;
        std::filesystem::copy_file(kFixtures + "/" + fixture, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    void OpenByMenu(const std::string& path)
    {
        services.fileChoices.push_back(Choice(path));
        Trigger(ID_FILE_OPEN_SCAN);
        AwaitWork();
        Flush();
    }

    CTrendView* Trend() const { return frame->ActiveTrendView(); }
};

TEST_F(DocumentWindows, TrendFilesOpenInATrendWindowByTheirContents)
{
    struct Case {
        const char* fixture;
        bool trend;  // else it opens as scans
    };
    const Case cases[] = {
        {"srs_trend.txt", true},
        {"quadera_trend.asc", true},
        {"extorr_trend.csv", true},
        {"extorr_trend_blocks.csv", true},
        {"extorr.csv", false},
        {"quadera_scan.asc", false},
        {"quadera_both.asc", false},  // a MID table before its scans: the scans are what it is opened for
    };
    Start();
    services.messages.clear();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = Copy(c.fixture, "log" + std::to_string(++index) + ".dat");
        OpenByMenu(path);
        ASSERT_TRUE(services.messages.empty()) << services.messages.front();
        ASSERT_NE(frame->ActiveFrame(), nullptr);
        if (c.trend) {
            ASSERT_NE(Trend(), nullptr);
            EXPECT_NE(Trend()->GetDocument().Set(), nullptr);
            EXPECT_FALSE(Trend()->GetDocument().IsSeries());
            EXPECT_EQ(frame->ActiveFrame()->windowTitle(), QString::fromStdString("log" + std::to_string(index) + ".dat"));
            EXPECT_EQ(MenuTitles(*frame), (QStringList{"&File", "&View", "&Window", "&Help"}));
        } else {
            EXPECT_NE(frame->ActiveScanView(), nullptr);
        }
        // Opening it again brings its window to the front instead of a second one.
        const int windows = static_cast<int>(frame->MdiArea()->subWindowList().size());
        QMdiSubWindow* shown = frame->ActiveFrame();
        frame->ActivateWindow(frame->MdiArea()->subWindowList().front());
        OpenByMenu(path);
        EXPECT_EQ(frame->MdiArea()->subWindowList().size(), windows);
        EXPECT_EQ(frame->ActiveFrame(), shown);
    }
    // The recent-file list reopens a trend as a trend.
    EXPECT_EQ(app->recentFiles.Files().front(), QString::fromStdString(folder / "log7.dat"));
    frame->MdiArea()->closeAllSubWindows();
    Flush();
    app->OpenFile(QString::fromStdString(folder / "log1.dat"));
    AwaitWork();
    EXPECT_NE(Trend(), nullptr);
}

// Told a trend by its first lines, or only by its reading.
class TrendOnTheCommandLine : public DocumentWindows, public ::testing::WithParamInterface<const char*> {};

TEST_P(TrendOnTheCommandLine, OpensInATrendWindow)
{
    Copy(GetParam(), "leak-check.txt");
    Start({"leak-check.txt"});
    Flush();
    ASSERT_NE(Trend(), nullptr);
    ASSERT_NE(Trend()->GetDocument().Set(), nullptr);
    EXPECT_FALSE(Trend()->Plot().Data().channels.empty());
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame->windowTitle(), "Molvane - leak-check.txt");
    services.messages.clear();
}

INSTANTIATE_TEST_SUITE_P(Layouts, TrendOnTheCommandLine, ::testing::Values("srs_trend.txt", "extorr_trend.csv"));

TEST_F(DocumentWindows, ATrendThatCannotBeReadClosesItsWindowAndSaysWhy)
{
    Copy("srs_trend_cut.txt", "cut.txt");
    std::string bytes = ReadBytes(kFixtures + "/srs_trend.txt");
    bytes.resize(bytes.size() / 2);
    bytes += "\n1.5,not a number,,\n";
    WriteBytes(folder / "broken.txt", bytes);
    Start();
    services.messages.clear();
    OpenByMenu(folder / "broken.txt");
    Flush();
    // Either the reader keeps what it could read, or it refuses the file with a reason; never a silent empty window.
    if (Trend() == nullptr) {
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_NE(services.messages.front().find("broken.txt could not be read."), std::string::npos);
    } else {
        EXPECT_NE(Trend()->GetDocument().Set(), nullptr);
    }
}

// Save, Print, Print Preview, Esc and the menus, asked of the frame,
// reach each kind of window through the one interface.
TEST_F(DocumentWindows, SaveAndPrintReachEveryKindOfWindow)
{
    Copy("srs_trend.txt", "leak-check.txt");
    Start();
    services.messages.clear();
    CDocumentFrame* composition = frame->ActiveFrame();
    ASSERT_NE(qobject_cast<CChildFrame*>(composition), nullptr);
    OpenByMenu(folder / "air.csv");
    CDocumentFrame* scan = frame->ActiveFrame();
    ASSERT_NE(qobject_cast<CScanFrame*>(scan), nullptr);
    OpenByMenu(folder / "leak-check.txt");
    CDocumentFrame* trend = frame->ActiveFrame();
    ASSERT_NE(qobject_cast<CTrendFrame*>(trend), nullptr);

    struct Case {
        CDocumentFrame* window;
        const char* saved;     // the file Save writes
        const char* starts;    // what it starts with
        bool recent;           // a document to open again joins the recent-file list
        QStringList menus;
        const char* printed;   // a word the printout holds
    };
    const Case cases[] = {
        {composition, "selection.mlv", "", true, {"&File", "&View", "&Window", "&Options", "&Help"}, "Hydrogen"},
        {scan, "air-report.txt", "Scan:", false, {"&File", "&View", "&Scan", "&Window", "&Help"}, "nitrogen"},
        {trend, "leak-check-shown.csv", "time", false, {"&File", "&View", "&Window", "&Help"}, "leak-check.txt"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        ++round;
        frame->ActivateWindow(c.window);
        Flush();
        ASSERT_EQ(frame->ActiveFrame(), c.window);
        EXPECT_EQ(MenuTitles(*frame), c.menus);
        // Every item of the window's menus is a command the frame knows.
        for (const MenuLayout& menu : c.window->Menus()) {
            for (const int id : menu.commands)
                EXPECT_TRUE(id <= 0 || frame->CommandAction(id) != nullptr) << id;
        }

        const std::string saved = folder / c.saved;
        services.fileChoices.push_back(Choice(saved));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->CommandAction(ID_FILE_SAVE_AS)->isEnabled());
        Trigger(ID_FILE_SAVE_AS);
        ASSERT_TRUE(std::filesystem::exists(saved));
        EXPECT_TRUE(ReadBytes(saved).starts_with(c.starts)) << ReadBytes(saved).substr(0, 80);
        EXPECT_EQ(app->recentFiles.Files().contains(QString::fromStdString(saved)), c.recent);

        const std::string pdf = folder / ("printed" + std::to_string(round) + ".pdf");
        services.printDialogScripts.push_back(PrintToPdf(pdf));
        Trigger(ID_FILE_PRINT);
        EXPECT_EQ(services.printDialogsShown, round);
        EXPECT_TRUE(ReadBytes(pdf).starts_with("%PDF"));
        Trigger(ID_FILE_PRINT_PREVIEW);
        EXPECT_EQ(services.previewsShown, round);
        if (HavePdfTools()) {
            const std::string words = PdfText(pdf, {"-layout"});
            EXPECT_NE(words.find(c.printed), std::string::npos) << words;
        }
        // Nothing is running, so Esc has nothing to stop.
        frame->UpdateCommandUI();
        EXPECT_FALSE(frame->CommandAction(ID_ANALYSIS_CANCEL)->isEnabled());
    }
    KeepCopy(folder / "printed3.pdf", "trend-window.pdf");
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
}

// The Pattern panel comes out for the first pattern and yields its room
// beside a Trend window, which has none, until the user shows or hides it:
// then the choice stands, made in the View menu or with the panel's button.
TEST_F(DocumentWindows, ThePatternPanelYieldsItsRoomBesideATrend)
{
    Copy("srs_trend.txt", "leak-check.txt");
    Start();
    OpenByMenu(folder / "air.csv");
    QMdiSubWindow* scan = frame->MdiArea()->activeSubWindow();
    ASSERT_NE(frame->ActiveScanView(), nullptr);
    QDockWidget* dock = frame->PatternDock();
    ASSERT_TRUE(dock->isVisible());
    OpenByMenu(folder / "leak-check.txt");
    QMdiSubWindow* trend = frame->MdiArea()->activeSubWindow();
    ASSERT_NE(Trend(), nullptr);
    EXPECT_TRUE(dock->isHidden());
    const auto activate = [this](QMdiSubWindow* window) {
        frame->MdiArea()->setActiveSubWindow(window);
        Flush();
    };
    activate(scan);
    EXPECT_TRUE(dock->isVisible());

    // Shown by the user beside the trend, it stays.
    activate(trend);
    ASSERT_TRUE(dock->isHidden());
    Trigger(ID_VIEW_PATTERN);
    Flush();
    EXPECT_TRUE(dock->isVisible());
    activate(scan);
    activate(trend);
    EXPECT_TRUE(dock->isVisible());
    // Closed by its own button, no window brings it back.
    dock->close();
    activate(scan);
    EXPECT_TRUE(dock->isHidden());
}

TEST_F(DocumentWindows, TheCommandsOfAKindAreDisabledInTheOthers)
{
    Copy("srs_trend.txt", "leak-check.txt");
    Start();
    services.messages.clear();
    OpenByMenu(folder / "leak-check.txt");
    frame->UpdateCommandUI();
    const auto enabled = [this](int id) { return frame->CommandAction(id)->isEnabled(); };
    for (const int id : {ID_SCAN_CANDIDATES, ID_SCAN_EXPORT_SPECIES, ID_VIEW_SERIES, ID_OPTIONS_SET_CENTER,
                         ID_FILE_LOAD_SPECTRUM, ID_WINDOW_NEW, ID_VIEW_SORT_BY_MATCH})
        EXPECT_FALSE(enabled(id)) << id;
    for (const int id : {ID_SCAN_EXPORT_PNG, ID_TREND_EXPORT_CSV, ID_SCAN_LOG_SCALE, ID_TREND_HOME, ID_FILE_CLOSE})
        EXPECT_TRUE(enabled(id)) << id;
    // Logarithmic Scale is the window's own switch, in the menu and above the plot alike.
    EXPECT_TRUE(frame->CommandAction(ID_SCAN_LOG_SCALE)->isChecked());
    Trigger(ID_SCAN_LOG_SCALE);
    EXPECT_FALSE(Trend()->IsLogScale());
    EXPECT_FALSE(Trend()->Plot().Data().logScale);
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->CommandAction(ID_SCAN_LOG_SCALE)->isChecked());
    // Whole Trend undoes a zoom.
    const TrendPlotData& data = Trend()->Plot().Data();
    ASSERT_FALSE(data.channels.empty());
    const auto& times = data.channels.front().Times();
    ASSERT_GE(times.size(), 3u);
    Trend()->Plot().ZoomTo(std::make_pair(times[0], times[1]));
    ASSERT_TRUE(Trend()->Plot().Data().window.has_value());
    Trigger(ID_TREND_HOME);
    EXPECT_FALSE(Trend()->Plot().Data().window.has_value());
    // Close closes it; the first document's window and its menus come back.
    Trigger(ID_FILE_CLOSE);
    Flush();
    EXPECT_EQ(Trend(), nullptr);
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(MenuTitles(*frame), (QStringList{"&File", "&View", "&Window", "&Options", "&Help"}));
    frame->MdiArea()->closeAllSubWindows();
    Flush();
    EXPECT_EQ(MenuTitles(*frame), (QStringList{"&File", "&View", "&Help"}));
}

TEST_F(DocumentWindows, TheSeriesOfAFileOfScansLeadsBackToEachScan)
{
    Copy("extorr.csv", "sweeps.csv");
    Start({"sweeps.csv"});
    AwaitWork();
    services.messages.clear();
    CScanView* scan = frame->ActiveScanView();
    ASSERT_NE(scan, nullptr);
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->CommandAction(ID_VIEW_SERIES)->isEnabled());
    Trigger(ID_VIEW_SERIES);
    ASSERT_NE(Trend(), nullptr);
    AwaitWork();
    Flush();
    CTrendDoc& series = Trend()->GetDocument();
    ASSERT_NE(series.Set(), nullptr);
    EXPECT_TRUE(series.IsSeries());
    EXPECT_EQ(frame->ActiveFrame()->windowTitle(), "sweeps.csv \u2013 series");
    EXPECT_EQ(series.Set()->times.size(), 3u);
    // Asked again, the series' window comes to the front.
    CDocumentFrame* seriesWindow = frame->ActiveFrame();
    frame->ActivateWindow(qobject_cast<QMdiSubWindow*>(scan->parentWidget()));
    Trigger(ID_VIEW_SERIES);
    EXPECT_EQ(frame->ActiveFrame(), seriesWindow);
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 2);

    // A double-click at the second sweep's time shows that sweep in the Scan window.
    Trend()->resize(900, 500);
    Flush();
    const TrendPlotLayout layout = Trend()->Plot().Layout();
    ASSERT_TRUE(layout.frame);
    QTest::mouseDClick(&Trend()->Plot(), Qt::LeftButton, {},
                       QPoint(static_cast<int>(layout.X(series.Set()->times[1])), static_cast<int>(layout.frame->center().y())));
    ASSERT_EQ(frame->ActiveScanView(), scan);
    AwaitWork();
    Flush();
    EXPECT_EQ(scan->GetDocument().Spectrum().scanIndex, 2);
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 2);
    SaveScreenshot(*frame, "series-and-scan.png");

    // With the Scan window closed, a double-click opens the file again at that scan.
    frame->ActivateWindow(qobject_cast<QMdiSubWindow*>(scan->parentWidget()));
    Trigger(ID_FILE_CLOSE);
    Flush();
    frame->ActivateWindow(seriesWindow);
    QSignalSpy activated(&Trend()->Plot(), &TrendPlot::timeActivated);
    const TrendPlotLayout now = Trend()->Plot().Layout();
    QTest::mouseDClick(&Trend()->Plot(), Qt::LeftButton, {},
                       QPoint(static_cast<int>(now.X(series.Set()->times[0])) + 2, static_cast<int>(now.frame->center().y())));
    ASSERT_EQ(activated.count(), 1) << Trend()->Plot().isVisible();
    ASSERT_NE(frame->ActiveScanView(), nullptr) << frame->MdiArea()->subWindowList().size();
    frame->ActiveScanView()->GetDocument().WaitForWork();
    Flush();
    EXPECT_EQ(frame->ActiveScanView()->GetDocument().Spectrum().scanIndex, 1);
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
}

TEST_F(DocumentWindows, AFileOfOneScanHasNoSeries)
{
    Start({"air.csv"});
    AwaitWork();
    services.messages.clear();
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->CommandAction(ID_VIEW_SERIES)->isEnabled());
}

}  // namespace
}  // namespace molvane::testing
