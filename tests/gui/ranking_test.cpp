// Ranking the solutions against a measured spectrum, picking a result and
// the Pattern dock, driven through the menus, the mouse and the keys.
#include <QDockWidget>
#include <QImage>
#include <QScrollBar>

#include "document/match_text.h"
#include "gui_support.h"
#include "shell/pattern_panel.h"

namespace molvane::testing {
namespace {

// An export of an RGA program: a header, then mass and ion current. Carbon
// monoxide at 28, with its 13C and 18O neighbours.
constexpr std::string_view kCarbonMonoxide =
    "Mass [amu],Ion Current [A]\r\n"
    "26.00,1.0E-13\r\n"
    "27.00,1.0E-13\r\n"
    "28.00,1.000E-09\r\n"
    "29.00,1.14E-11\r\n"
    "30.00,2.1E-12\r\n"
    "31.00,1.0E-13\r\n";

// Tests here start through these two rather than through ProgramTest's own, so each test may
// expect services.messages to hold only what its own steps add.
class Ranking : public ProgramTest {
protected:
    // The program, with the notices of its start behind it.
    void Start()
    {
        ProgramTest::Start();
        services.messages.clear();
    }
    void StartWithSolutions()
    {
        ProgramTest::StartWithSolutions();
        // Cleared after the whole base start, the search included.
        services.messages.clear();
    }

    // H, C, N and O at 28 (H2CN, CO, N2), ranked against carbon monoxide.
    void StartRanked()
    {
        // This is the fixture's own StartWithSolutions, so the messages are empty before the
        // spectrum loads and any message afterwards comes from loading it.
        StartWithSolutions();
        LoadSpectrum("co.csv", kCarbonMonoxide);
        // A failed ASSERT here returns from StartRanked only; the calling test goes on running
        // with an unranked document.
        ASSERT_TRUE(ActiveDocument().Ranked());
    }

    void LoadSpectrum(const std::string& name, std::string_view text)
    {
        // The file is written into the test's folder first, and the file dialog's answer is queued
        // before the command runs, since the command's dialog takes the answer waiting in
        // fileChoices.
        WriteBytes(folder / name, text);
        services.fileChoices.push_back(Choice(folder / name));
        Trigger(ID_FILE_LOAD_SPECTRUM);
        // Lets posted events run, so the view and the Pattern dock reflect the load before the
        // test reads them.
        Settle();
    }

    std::vector<std::string> ShownFormulas() const
    {
        std::vector<std::string> formulas;
        const CMolvaneDoc& document = ActiveDocument();
        // Walks the places in the order they are shown. ShownRow maps a place to its result row,
        // so with Sort by Match on, place 0 holds the best score; with it off, place 0 holds the
        // search's first result.
        for (int place = 0; place < document.results.resultCount; ++place)
            formulas.push_back(CompositionFormula(document, document.ShownRow(place)));
        return formulas;
    }

    // Clicks the result listed at place, on its first row.
    void ClickPlace(int place)
    {
        CMolvaneView* view = ActiveView();
        // Scans the viewport from the top at x 20 for the first pixel row of place, then clicks 2
        // pixels lower, inside that row rather than on its upper edge. A place scrolled out of
        // sight is never found, and the test fails instead.
        for (int y = 0; y < view->viewport()->height(); ++y) {
            if (view->PlaceAt({20, y}) == place) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, {20, y + 2});
                Settle();
                return;
            }
        }
        ADD_FAILURE() << "place " << place << " is not in sight";
    }

    // What the Pattern dock shows at the moment; its values change with each pick or search, so it
    // is read again after every action.
    const PatternPlotData& Panel() const { return frame->PatternPanelWidget()->Shown(); }
};

TEST_F(Ranking, LoadingASpectrumRanksTheSolutionsBestFirst)
{
    StartWithSolutions();
    // Without a spectrum, neither Sort by Match nor Forget Spectrum can be used.
    EXPECT_FALSE(frame->CommandAction(ID_VIEW_SORT_BY_MATCH)->isEnabled());
    EXPECT_FALSE(frame->CommandAction(ID_FILE_FORGET_SPECTRUM)->isEnabled());
    EXPECT_EQ(ShownFormulas(), (std::vector<std::string>{"H2CN", "CO", "N2"}));

    LoadSpectrum("co.csv", kCarbonMonoxide);
    // One file dialog, opened to read a file.
    ASSERT_EQ(services.fileRequests.size(), 1u);
    EXPECT_EQ(services.fileRequests[0].mode, FileDialogRequest::Mode::Open);
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
    EXPECT_EQ(ShownFormulas().front(), "CO");
    // The actions' enabled and checked states are read only after UpdateCommandUI has brought them
    // up to date.
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->CommandAction(ID_VIEW_SORT_BY_MATCH)->isEnabled());
    EXPECT_TRUE(frame->CommandAction(ID_VIEW_SORT_BY_MATCH)->isChecked());
    EXPECT_TRUE(frame->CommandAction(ID_FILE_FORGET_SPECTRUM)->isEnabled());

    // Each composition row ends in its score; the note closes the list.
    RecordingReportPainter dc;
    // Draws onto a recording painter, whose rows hold each text with its place, alignment and
    // colour.
    ActiveView()->OnDraw(dc);
    const std::vector<DrawnText> first = dc.Row(0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().text, "   1");
    EXPECT_EQ(first.back().color, CMolvaneView::kGreen);
    // The drawn score is MatchScoreText of the first shown row, in green: CO against a CO spectrum
    // scores 99.99% with a misfit of 1.4 times the noise.
    EXPECT_EQ(first.back().text, MatchScoreText(ActiveDocument(), ActiveDocument().ShownRow(0)));
    EXPECT_EQ(first.back().text, "Match  99.99%  misfit 1.4 x noise");
    // The last row holds only the note, with no place number.
    const std::vector<DrawnText> last = dc.Row(dc.RowCount() - 1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].text, "Ranked against co.csv: all 3 compositions scored.");

    // Sort by Match off: search order, scores kept.
    Trigger(ID_VIEW_SORT_BY_MATCH);
    EXPECT_EQ(ShownFormulas(), (std::vector<std::string>{"H2CN", "CO", "N2"}));
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->CommandAction(ID_VIEW_SORT_BY_MATCH)->isChecked());
    Trigger(ID_VIEW_SORT_BY_MATCH);
    EXPECT_EQ(ShownFormulas().front(), "CO");

    // Forgetting the spectrum drops the ranking: search order returns, and both commands are
    // disabled again.
    Trigger(ID_FILE_FORGET_SPECTRUM);
    EXPECT_FALSE(ActiveDocument().Ranked());
    EXPECT_EQ(ShownFormulas(), (std::vector<std::string>{"H2CN", "CO", "N2"}));
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->CommandAction(ID_FILE_FORGET_SPECTRUM)->isEnabled());
    EXPECT_FALSE(frame->CommandAction(ID_VIEW_SORT_BY_MATCH)->isEnabled());
}

TEST_F(Ranking, ASpectrumLoadedBeforeTheSearchRanksTheNextSetCenter)
{
    Start();
    EXPECT_EQ(frame->Pane(ID_INDICATOR_SPECTRUM)->text(), "");
    LoadSpectrum("co.csv", kCarbonMonoxide);
    EXPECT_FALSE(ActiveDocument().Ranked());  // nothing to rank yet
    // Shown all the same, and only for the document that has it.
    EXPECT_EQ(frame->Pane(ID_INDICATOR_SPECTRUM)->text(), "Spectrum: co.csv");
    // A new document has no spectrum, and the pane follows the active document.
    Trigger(ID_FILE_NEW);
    EXPECT_EQ(frame->Pane(ID_INDICATOR_SPECTRUM)->text(), "");
    // Closing the new window makes the first one active again, and its spectrum is shown once
    // more.
    Trigger(ID_FILE_CLOSE);
    Settle();
    EXPECT_EQ(frame->Pane(ID_INDICATOR_SPECTRUM)->text(), "Spectrum: co.csv");
    // The spectrum was held with nothing to rank. Choosing H, C, N and O and setting the peak to
    // 28 with up to 4 atoms runs the search, and the results are ranked against the held spectrum
    // straight away.
    services.dialogScripts.push_back(SelectOnly({"H ", "C ", "N ", "O "}));
    Trigger(ID_OPTIONS_SELECT_ELEMENTS);
    services.dialogScripts.push_back(CentralPeak("28", "4"));
    Trigger(ID_OPTIONS_SET_CENTER);
    EXPECT_TRUE(ActiveDocument().Ranked());
    EXPECT_EQ(ShownFormulas().front(), "CO");
}

TEST_F(Ranking, ScanFilesOfRgaProgramsLoadAndTrendsAreRefused)
{
    StartRanked();
    // Three scans, the last complete one read; the name says which.
    LoadSpectrum("luft.asc", ReadBytes(std::string(MOLVANE_SCAN_FIXTURES) + "/quadera_scan.asc"));
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
    // The scan in use is named after the file.
    EXPECT_EQ(ActiveDocument().spectrumName, "luft.asc (scan 2 of 3)");
    EXPECT_EQ(ActiveDocument().spectrum->unit, "A");
    EXPECT_TRUE(ActiveDocument().Ranked());

    // A trend is said to be one, and the spectrum in use stays.
    LoadSpectrum("trend.txt", ReadBytes(std::string(MOLVANE_SCAN_FIXTURES) + "/srs_trend.txt"));
    // Refusing the trend gives one message, naming the file and the reason.
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], folder / "trend.txt" + " could not be read.\n"
                                    "The file is a pressure-versus-time (trend) record, not a scan.");
    EXPECT_EQ(ActiveDocument().spectrumName, "luft.asc (scan 2 of 3)");
}

TEST_F(Ranking, AFileThatCannotBeReadIsNamedWithItsLineAndChangesNothing)
{
    StartRanked();
    const std::vector<std::string> before = ShownFormulas();
    LoadSpectrum("broken.csv", "Mass,Intensity\n28,1e-9\n29;abc\n");
    ASSERT_EQ(services.messages.size(), 1u);
    const std::string& message = services.messages[0];
    EXPECT_TRUE(message.starts_with(folder / "broken.csv" + " could not be read.\nLine 3")) << message;
    // The message quotes the offending line.
    EXPECT_NE(message.find("29;abc"), std::string::npos) << message;
    // The spectrum in use and the ranked order both stay.
    EXPECT_EQ(ActiveDocument().spectrumName, "co.csv");
    EXPECT_EQ(ShownFormulas(), before);

    services.messages.clear();
    // A path that does not exist is refused with the same opening words.
    services.fileChoices.push_back(Choice(folder / "missing.csv"));
    Trigger(ID_FILE_LOAD_SPECTRUM);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_TRUE(services.messages[0].starts_with(folder / "missing.csv" + " could not be read.\n"));
    EXPECT_EQ(ActiveDocument().spectrumName, "co.csv");

    // Cancelling the file dialog changes nothing either.
    services.messages.clear();
    // An empty choice is a cancelled file dialog.
    services.fileChoices.push_back(std::nullopt);
    Trigger(ID_FILE_LOAD_SPECTRUM);
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(ActiveDocument().spectrumName, "co.csv");
}

TEST_F(Ranking, ClickingOrCtrlArrowsPickTheResultThePanelShows)
{
    StartWithSolutions();
    Settle();
    ASSERT_TRUE(frame->PatternDock()->isVisible());
    // No pick: the panel shows the first result.
    EXPECT_EQ(Panel().title, "H2CN");
    EXPECT_EQ(Panel().subtitle, "Result 1");
    EXPECT_TRUE(Panel().measured.empty());
    // SelectedRow -1 means no result is picked, and the panel falls back to the first result.
    EXPECT_EQ(ActiveView()->SelectedRow(), -1);

    // Place 2 is the third listed, N2 in search order; the subtitle counts from 1, giving Result
    // 3.
    ClickPlace(2);
    EXPECT_EQ(ActiveView()->SelectedPlace(), 2);
    EXPECT_EQ(Panel().title, "N2");
    EXPECT_EQ(Panel().subtitle, "Result 3");
    ASSERT_FALSE(Panel().sticks.empty());
    EXPECT_EQ(Panel().sticks.front().mass, 28);
    // N2's first stick is at mass 28, at about 99.27 percent.
    EXPECT_NEAR(Panel().sticks.front().percent, 99.27, 0.01);

    // The picked result is highlighted on the screen.
    const QImage shot = ActiveView()->viewport()->grab().toImage();
    int y = 0;
    // Finds the first pixel row of place 2 the same way ClickPlace does; the pixel at x 2, one row
    // lower, lies inside the highlight.
    while (y < shot.height() && ActiveView()->PlaceAt({20, y}) != 2)
        ++y;
    ASSERT_LT(y, shot.height());
    EXPECT_EQ(shot.pixelColor(2, y + 1), CMolvaneView::kHighlight);

    // Ctrl+Up moves the pick one place up, from place 2 to place 1 (CO). Two more presses reach
    // place 0 and then stay there, so the pick does not wrap.
    QTest::keyClick(ActiveView(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Panel().title, "CO");
    QTest::keyClick(ActiveView(), Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(ActiveView(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(ActiveView()->SelectedPlace(), 0);
    EXPECT_EQ(Panel().title, "H2CN");
    // The plain arrows still scroll and leave the pick alone.
    QTest::keyClick(ActiveView(), Qt::Key_Down);
    EXPECT_EQ(ActiveView()->SelectedPlace(), 0);

    // A new search drops the pick.
    services.dialogScripts.push_back(CentralPeak("44", "3"));
    // The new search at peak 44 with up to 3 atoms replaces the results, so the pick returns to
    // none and the panel shows the new first result.
    Trigger(ID_OPTIONS_SET_CENTER);
    Settle();
    EXPECT_EQ(ActiveView()->SelectedRow(), -1);
    EXPECT_EQ(Panel().subtitle, "Result 1");
    EXPECT_EQ(Panel().title.toStdString(), CompositionFormula(ActiveDocument(), 0));
}

TEST_F(Ranking, ThePanelSaysHowMuchOfAPatternLiesPastItsEnd)
{
    Start();
    services.dialogScripts.push_back(SelectOnly({"H ", "C ", "Br"}));
    Trigger(ID_OPTIONS_SELECT_ELEMENTS);
    // Up to 8 atoms of H, C and Br at peak 498. The first result is C2Br6, and the subtitle gives
    // the share of its pattern that lies above mass 499.
    services.dialogScripts.push_back(CentralPeak("498", "8"));
    Trigger(ID_OPTIONS_SET_CENTER);
    Settle();
    EXPECT_EQ(Panel().title, "C2Br6");
    EXPECT_EQ(Panel().subtitle, "Result 1, 98.3% past mass 499");
    frame->resize(1100, 600);
    Settle();
    SaveScreenshot(*frame, "pattern_past_499.png");
}

TEST_F(Ranking, ThePanelOverlaysTheMeasuredSpectrumOnThePickedResult)
{
    StartRanked();
    EXPECT_EQ(Panel().title, "CO");
    EXPECT_TRUE(Panel().subtitle.startsWith("Result 1, Match 99.")) << Panel().subtitle.toStdString();
    // The measured central peak stands as high as the pattern's.
    ASSERT_FALSE(Panel().measured.empty());
    // Returns the percent of the stick at mass, or -1 when the list has no stick there, so a
    // missing mass fails the comparisons below.
    const auto at = [](const std::vector<PatternPlotData::Stick>& sticks, int mass) {
        for (const PatternPlotData::Stick& stick : sticks) {
            if (stick.mass == mass)
                return stick.percent;
        }
        return -1.0;
    };
    EXPECT_DOUBLE_EQ(at(Panel().measured, 28), at(Panel().sticks, 28));
    // The measured sticks keep the file's proportions: 1.14E-11 at mass 29 over 1.000E-09 at mass
    // 28 is 0.0114.
    EXPECT_NEAR(at(Panel().measured, 29) / at(Panel().measured, 28), 0.0114, 1e-9);
    // The measured list starts at the file's first mass, 26, even though CO's pattern has no stick
    // there.
    EXPECT_EQ(Panel().measured.front().mass, 26);

    // Another document window shows its own results.
    Trigger(ID_FILE_NEW);
    Settle();
    EXPECT_EQ(Panel().title, "");
    EXPECT_EQ(Panel().emptyText, "No results yet");
}

TEST_F(Ranking, TheNoiseFloorDialogScoresAgain)
{
    StartRanked();
    const double before = ActiveDocument().ranking.noiseFloor;
    EXPECT_DOUBLE_EQ(before, 1e-13);  // the smallest intensity in the file
    services.dialogScripts.push_back([](ModalDialog& dialog) {
        auto& floor = dynamic_cast<CNoiseFloorDlg&>(dialog);
        // An empty edit means no floor of the user's own is set.
        EXPECT_EQ(floor.floorEdit->text(), "");
        floor.floorEdit->setText("abc");
        Click(dialog, "OK");  // refused: the dialog stays
        floor.floorEdit->setText("5e-12");
        Click(dialog, "OK");
    });
    Trigger(ID_OPTIONS_NOISE_FLOOR);
    // Only the refused abc gave a message; the accepted value gave none.
    EXPECT_EQ(services.messages, (std::vector<std::string>{"Please enter an intensity of 0 or more, or nothing."}));
    // The document keeps the entered floor, and the ranking uses it.
    EXPECT_DOUBLE_EQ(ActiveDocument().noiseFloor, 5e-12);
    EXPECT_DOUBLE_EQ(ActiveDocument().ranking.noiseFloor, 5e-12);

    // Empty goes back to the spectrum's own floor.
    services.dialogScripts.push_back([](ModalDialog& dialog) {
        auto& floor = dynamic_cast<CNoiseFloorDlg&>(dialog);
        // The dialog opens with the floor that was set last.
        EXPECT_EQ(floor.floorEdit->text(), "5e-12");
        floor.floorEdit->clear();
        Click(dialog, "OK");
    });
    Trigger(ID_OPTIONS_NOISE_FLOOR);
    // With the edit cleared, the ranking falls back to 1e-13, the spectrum's smallest intensity.
    EXPECT_DOUBLE_EQ(ActiveDocument().ranking.noiseFloor, 1e-13);
}

TEST_F(Ranking, TheSavedReportListsResultsBestFirstWithTheirScores)
{
    StartRanked();
    services.fileChoices.push_back(Choice(folder / "ranked.txt"));
    Trigger(ID_FILE_SAVE_AS);
    const std::string report = ReadBytes(folder / "ranked.txt");
    // The saved file is the text report, byte for byte.
    EXPECT_EQ(report, ActiveDocument().TextReport());
    EXPECT_TRUE(report.starts_with("   1  C    1  O    1  Match  99.")) << report;
    // Lines end in CR LF, and the ranking note is the last line.
    EXPECT_TRUE(report.ends_with("\r\nRanked against co.csv: all 3 compositions scored.\r\n")) << report;
}

TEST_F(Ranking, ScreenshotsOfARankingAndItsPattern)
{
    Start();
    services.dialogScripts.push_back(SelectOnly({"H ", "C ", "N ", "O ", "Cl", "Ar"}));
    Trigger(ID_OPTIONS_SELECT_ELEMENTS);
    // Peak 70 with up to 6 atoms of the six chosen elements; the spectrum loaded next then ranks
    // Cl2 first.
    services.dialogScripts.push_back(CentralPeak("70", "6"));
    Trigger(ID_OPTIONS_SET_CENTER);
    // Chlorine as an RGA shows it, with some noise and a little argon.
    LoadSpectrum("chlorine.csv",
                 "Mass;Partial pressure [mbar]\n"
                 "68;2,0E-11\n69;1,5E-11\n70;1,00E-07\n71;1,8E-10\n72;6,38E-08\n73;1,1E-10\n"
                 "74;1,02E-08\n75;2,0E-11\n76;1,5E-11\n");
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
    EXPECT_EQ(ShownFormulas().front(), "Cl2");
    frame->resize(1280, 720);
    // Picks the best result, so it appears highlighted in the screenshot.
    ClickPlace(0);
    Settle();
    SaveScreenshot(*frame, "ranking.png");
    services.fileChoices.push_back(Choice(std::string(MOLVANE_SCREENSHOT_DIR) + "/pattern_cl2.png"));
    services.yesNoAnswers.push_back(true);  // left by an earlier run
    // Exports the dock's plot directly, answering the file dialog and the overwrite question from
    // the queues.
    frame->PatternPanelWidget()->OnExportPng();
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
    // Loading the written file back shows that it is a readable image.
    QImage exported(QString(MOLVANE_SCREENSHOT_DIR) + "/pattern_cl2.png");
    EXPECT_FALSE(exported.isNull());
}

}  // namespace
}  // namespace molvane::testing
